/*
 * Preset operations with no effect: loading by index reports failure, the count stays zero.
 */
#include "PluginProcessor.h"

void KettlewaxAudioProcessor::loadInitialPreset() {}

bool KettlewaxAudioProcessor::loadPresetAt (int, int) { return false; }

void KettlewaxAudioProcessor::stepPreset (int) {}

int KettlewaxAudioProcessor::getPresetCount() const { return 0; }
