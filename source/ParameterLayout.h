#pragma once

#include "Parameters.h"

/** The layout the processor's parameter tree is built from: one host parameter for each row of
    parameterTable(), in its order, showing and parsing the texts the editor prints. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
