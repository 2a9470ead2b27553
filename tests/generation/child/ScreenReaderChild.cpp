// The reading process of a recording's screens, as the application runs it
// (itself, with an argument), for the tests of the reading.

#include "generation/ScreenReaderProcess.h"

int main()
{
    return quorva::runScreenReader();
}
