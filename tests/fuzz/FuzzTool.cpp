// The command-line tool's inputs: the same entry points as the instrument's fuzz programs,
// with the tool's harnesses in scope.
#include "ToolInputs.h"

#include "Fuzz.cpp"
