#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/*  The factory samples. Each function fills a cleared buffer (its channel count and length
    chosen by the library table) with one note whose fundamental is exactly hz, at the given
    sample rate. Only harmonic or near-harmonic sounds are made, so every sample has one clear
    pitch that the instrument's analysis and the library check can find.
*/
namespace factory::sounds
{
using Function = void (*) (juce::AudioBuffer<float>& out, double sampleRate, double hz);

// Bass and leads (SoundsBassLeads.cpp)
void acidSaw (juce::AudioBuffer<float>&, double, double);
void roundSub (juce::AudioBuffer<float>&, double, double);
void rubberFm (juce::AudioBuffer<float>&, double, double);
void reeseSaws (juce::AudioBuffer<float>&, double, double);
void squareLead (juce::AudioBuffer<float>&, double, double);
void syncLead (juce::AudioBuffer<float>&, double, double);
void breathFlute (juce::AudioBuffer<float>&, double, double);

// Keys, plucks and mallets (SoundsStruck.cpp)
void tineElectric (juce::AudioBuffer<float>&, double, double);
void feltPiano (juce::AudioBuffer<float>&, double, double);
void drawbarOrgan (juce::AudioBuffer<float>&, double, double);
void nylonPluck (juce::AudioBuffer<float>&, double, double);
void glassHarp (juce::AudioBuffer<float>&, double, double);
void filterPluck (juce::AudioBuffer<float>&, double, double);
void woodMarimba (juce::AudioBuffer<float>&, double, double);
void motorVibes (juce::AudioBuffer<float>&, double, double);
void glockenspiel (juce::AudioBuffer<float>&, double, double);

// Pads, vocal-like sounds and textures (SoundsSustained.cpp)
void ensembleStrings (juce::AudioBuffer<float>&, double, double);
void pulseWidthPad (juce::AudioBuffer<float>&, double, double);
void haloPartials (juce::AudioBuffer<float>&, double, double);
void choirAah (juce::AudioBuffer<float>&, double, double);
void choirOoh (juce::AudioBuffer<float>&, double, double);
void talkingVowels (juce::AudioBuffer<float>&, double, double);
void shimmerOctaves (juce::AudioBuffer<float>&, double, double);
void rustyDrone (juce::AudioBuffer<float>&, double, double);
void breathReed (juce::AudioBuffer<float>&, double, double);
} // namespace factory::sounds
