/*
 * Hands the command line to hookHelperMain and returns its status.
 */
#include "HookHelper.h"

int main(int argc, char **argv) {
    return corvane::hook::hookHelperMain(argc, argv);
}
