# Makes the ICU data package the helper links: only the items it reads, taken from the system's
# whole data archive. Run as a script: cmake -DARCHIVE=... -DAR=... -DOBJCOPY=... -DICUPKG=...
# -DPACKAGE=icudt72l -DITEMS=a,b -DWORK=dir -DOUTPUT=dir/icudt72l.dat -DSYMBOL=icudt72_dat
# -DSOURCE=IcuData.cpp -DTEMPLATE=IcuData.cpp.in -P IcuDataSubset.cmake; also writes the source
# that links the package in.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/members ${WORK}/items ${WORK}/whole)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE said)
    if(failed)
        message(FATAL_ERROR "making the helper's ICU data: ${ARGN}: ${said}")
    endif()
endfunction()

# The archive holds one object whose read-only section is the whole data package.
execute_process(COMMAND ${AR} x ${ARCHIVE} WORKING_DIRECTORY ${WORK}/members
                RESULT_VARIABLE failed)
file(GLOB members ${WORK}/members/*)
list(LENGTH members count)
if(failed OR NOT count EQUAL 1)
    message(FATAL_ERROR "making the helper's ICU data: ${ARCHIVE} does not hold one object")
endif()
# icupkg wants the package's own name on the file it reads and the one it writes.
run(${OBJCOPY} -O binary -j .rodata ${members} ${WORK}/whole/${PACKAGE}.dat)

string(REPLACE "," "\n" listed "${ITEMS}")
file(WRITE ${WORK}/items.txt "${listed}\n")
run(${ICUPKG} -x ${WORK}/items.txt -d ${WORK}/items ${WORK}/whole/${PACKAGE}.dat)
# The items name others (the other break rules, the dictionaries) that the helper never opens.
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
run(${ICUPKG} -tl --ignore-deps -s ${WORK}/items -a ${WORK}/items.txt new ${OUTPUT})

# The source names the package's digest: a compiler cache that does not follow .incbin then
# never hands back an object holding other data.
set(CORVANE_ICU_DATA_SYMBOL ${SYMBOL})
set(CORVANE_ICU_DATA_FILE ${OUTPUT})
file(SHA256 ${OUTPUT} CORVANE_ICU_DATA_DIGEST)
configure_file(${TEMPLATE} ${SOURCE} @ONLY)
