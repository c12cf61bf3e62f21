#include <juce_core/juce_core.h>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ignoreUnused (argc, argv);
    std::cout << "usage: kettlewax COMMAND [ARGS...]" << std::endl;
    return 0;
}
