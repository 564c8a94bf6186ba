# Run by `cmake --install`: writes the desktop entry with the program's path under the prefix
# chosen now (`--prefix`), which the build's configuration does not know. Expects
# CORVANE_ENTRY_TEMPLATE, CORVANE_ENTRY_STAGING (a folder to stage it in), CORVANE_BINDIR and
# CORVANE_DATADIR.

function(corvane_below_prefix folder result)
    if(IS_ABSOLUTE "${folder}")
        set(${result} "${folder}" PARENT_SCOPE)
    else()
        set(${result} "${CMAKE_INSTALL_PREFIX}/${folder}" PARENT_SCOPE)
    endif()
endfunction()

corvane_below_prefix("${CORVANE_BINDIR}" bindir)
corvane_below_prefix("${CORVANE_DATADIR}" datadir)
set(program "${bindir}/corvane")

# A path with characters the entry's Exec key reserves is quoted as the entry format asks; "%"
# is doubled either way, as it starts a field code.
string(REPLACE "%" "%%" exec "${program}")
if(exec MATCHES "[^A-Za-z0-9/._+%-]")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    foreach(reserved "\"" "`" "$")
        string(REPLACE "${reserved}" "\\${reserved}" exec "${exec}")
    endforeach()
    # The entry's string escapes apply on top: each backslash is written twice.
    string(REPLACE "\\" "\\\\" exec "${exec}")
    set(exec "\"${exec}\"")
endif()
set(CORVANE_EXEC "${exec}")

# Installs from one build may run at once under other prefixes: each stages its entry apart, in a
# folder named for where it goes, so that none installs another's.
string(SHA1 destination "$ENV{DESTDIR}|${datadir}|${program}")
set(staged "${CORVANE_ENTRY_STAGING}/${destination}/co.quenstrom.Corvane.desktop")
configure_file("${CORVANE_ENTRY_TEMPLATE}" "${staged}" @ONLY)
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE FILES "${staged}")
