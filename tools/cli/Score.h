#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/*  What `kettlewax render` plays: MIDI messages at times in seconds and the tempo the host
    would report at each moment. Built from a note list or a Standard MIDI File.
*/
namespace render
{
struct TimedMessage
{
    double seconds = 0.0;
    juce::MidiMessage message;
};

struct TempoChange
{
    double seconds = 0.0;
    double bpm = 120.0;
};

struct Score
{
    std::vector<TimedMessage> events; // in time order; note-offs before note-ons at one time
    std::vector<TempoChange> tempi; // in time order, the first at 0 s
    double end = 0.0; // when the last note ends

    /** The tempo in force at the given time. */
    double bpmAt (double seconds) const;

    /** Quarter notes from the start to the given time, through the tempo changes. */
    double quartersAt (double seconds) const;
};

/** The longest score the tool renders; a file asking for more is refused rather than
    filling the disk or the memory. */
constexpr double maximumSeconds = 3600.0;

/** Parses "60:0:1.5,64:0.5:1" (note:start:length in seconds, comma-separated) into
    note-ons and note-offs at the given velocity and a constant tempo. */
juce::Result parseNoteList (const juce::String& text, int velocity, double bpm, Score& out);

/** Reads a Standard MIDI File of type 0 or 1 (any channel, any track): its tempo map
    becomes the host tempo, every channel message is played, notes still held at the end
    are released there. */
juce::Result readMidiFile (const juce::File& file, Score& out);
} // namespace render
