/*
 * Builds a score, a time-ordered list of MIDI messages in seconds with a tempo list beside it,
 * from a typed note list or a Standard MIDI File. Both parsers work on a local score and move it
 * to the caller's at the end, so a failed parse leaves the caller's as it was. For files, a clock
 * first gathers the tempo changes of all tracks, then converts ticks to seconds one event at a
 * time. The score's tempo and beat lookups rely on the tempo list being sorted by time.
 */
#include "Score.h"

#include <algorithm>
#include <cmath>

namespace render
{
namespace
{
    constexpr juce::int64 maximumMidiFileBytes = 64 * 1024 * 1024;

    // At one instant a note must stop before it starts again, or a repeated note would
    // be cut off at once.
    int orderAtSameTime (const juce::MidiMessage& message)
    {
        // JUCE counts a note-on with velocity 0 as a note-off, so such messages rank 0 too. Other
        // messages, such as controllers, fall between and so come before a note that starts at the
        // same time.
        if (message.isNoteOff())
            return 0;
        return message.isNoteOn() ? 2 : 1;
    }

    void sortEvents (std::vector<TimedMessage>& events)
    {
        // The sort is stable, so messages with equal time and rank keep the order they were added
        // in, as a bank select and its program change need.
        std::stable_sort (events.begin(),
                          events.end(),
                          [] (const TimedMessage& a, const TimedMessage& b)
                          {
                              if (a.seconds != b.seconds)
                                  return a.seconds < b.seconds;
                              return orderAtSameTime (a.message) < orderAtSameTime (b.message);
                          });
    }

    /** Ticks to seconds through the tempo map of every track, in time linear in the events
        (JUCE's own conversion walks the whole map for each event, and pairs notes by
        scanning ahead, both quadratic in a hostile file). */
    class TickClock
    {
    public:
        TickClock (const juce::MidiFile& midi) : timeFormat (midi.getTimeFormat())
        {
            // A negative division means SMPTE time, where ticks have a fixed length and tempo has
            // no say, so segments stays empty.
            if (timeFormat < 0)
                return;

            std::vector<std::pair<double, double>> changes; // ticks, seconds per quarter
            for (int t = 0; t < midi.getNumTracks(); ++t)
                for (const auto* holder : *midi.getTrack (t))
                    if (holder->message.isTempoMetaEvent())
                        changes.emplace_back (holder->message.getTimeStamp(),
                                              holder->message.getTempoSecondsPerQuarterNote());

            std::stable_sort (changes.begin(),
                              changes.end(),
                              [] (const auto& a, const auto& b) { return a.first < b.first; });

            const double tickLength = 1.0 / (timeFormat & 0x7fff);
            Segment current { 0.0, 0.0, 0.5 * tickLength }; // 120 BPM until the first change
            for (const auto& [ticks, secondsPerQuarter] : changes)
            {
                // The span up to this change is added at the old rate, so this must come before
                // secondsPerTick is replaced. Example with 480 ticks per quarter: a change to 1 s
                // per quarter at tick 960 starts a segment at 960 * 0.5 / 480 = 1 s, and tick 1440
                // then falls at 2 s.
                current.seconds += (ticks - current.ticks) * current.secondsPerTick;
                current.ticks = ticks;
                current.secondsPerTick = tickLength * secondsPerQuarter;
                // Of several changes at one tick the last one holds.
                if (! segments.empty() && segments.back().ticks == ticks)
                    segments.back() = current;
                else
                    segments.push_back (current);
            }
        }

        double secondsAt (double ticks) const
        {
            // The high byte holds the negated frame rate and the low byte the ticks per frame: 25
            // frames of 40 ticks make 1000 ticks a second.
            if (timeFormat < 0)
                return ticks / (-(timeFormat >> 8) * (timeFormat & 0xff));

            const double tickLength = 1.0 / (timeFormat & 0x7fff);
            Segment in { 0.0, 0.0, 0.5 * tickLength };
            // The last change before this tick (one at the very tick changes nothing yet).
            const auto after =
                std::lower_bound (segments.begin(),
                                  segments.end(),
                                  ticks,
                                  [] (const Segment& segment, double value) { return segment.ticks < value; });
            if (after != segments.begin())
                in = *(after - 1);
            return in.seconds + (ticks - in.ticks) * in.secondsPerTick;
        }

    private:
        struct Segment
        {
            double ticks, seconds, secondsPerTick;
        };

        int timeFormat;
        std::vector<Segment> segments;
    };

    bool parseNumber (const juce::String& text, double& value)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.+-eE"))
            return false;

        // strtod must use up the whole text: '1-2' passes the filter but stops at the minus and is
        // refused. '1e999' becomes infinite and fails the last test.
        char* end = nullptr;
        const auto raw = trimmed.toStdString();
        value = std::strtod (raw.c_str(), &end);
        return end != nullptr && *end == '\0' && std::isfinite (value);
    }
} // namespace

double Score::bpmAt (double seconds) const
{
    double bpm = tempi.empty() ? 120.0 : tempi.front().bpm;
    for (const auto& change : tempi)
    {
        // A change at exactly the asked time already counts. Before the first change, that
        // change's tempo is used.
        if (change.seconds > seconds)
            break;
        bpm = change.bpm;
    }
    return bpm;
}

double Score::quartersAt (double seconds) const
{
    double quarters = 0.0, from = 0.0, bpm = tempi.empty() ? 120.0 : tempi.front().bpm;
    for (const auto& change : tempi)
    {
        if (change.seconds >= seconds)
            break;
        // Adds up the quarters of each finished stretch; the return adds the stretch still
        // running. With 120 BPM from 0 s and 60 BPM from 2 s, 5 s gives 4 + 3 = 7 quarters.
        quarters += (change.seconds - from) * bpm / 60.0;
        from = change.seconds;
        bpm = change.bpm;
    }
    return quarters + (seconds - from) * bpm / 60.0;
}

// velocity must be 1-127, as a note-on with 0 would count as a note-off.
juce::Result parseNoteList (const juce::String& text, int velocity, double bpm, Score& out)
{
    Score score;
    score.tempi.push_back ({ 0.0, bpm });

    for (const auto& item : juce::StringArray::fromTokens (text, ",", {}))
    {
        const auto fields = juce::StringArray::fromTokens (item, ":", {});
        double note = 0.0, start = 0.0, length = 0.0;

        if (fields.size() != 3 || ! parseNumber (fields[0], note) || ! parseNumber (fields[1], start)
            || ! parseNumber (fields[2], length))
            return juce::Result::fail ("'" + item.trim() + "' is not NOTE:START:LENGTH (e.g. 60:0:1.5)");

        if (note != std::floor (note) || note < 0.0 || note > 127.0)
            return juce::Result::fail ("note " + fields[0].trim() + " is not a MIDI note number 0-127");
        if (start < 0.0 || start + length > maximumSeconds)
            return juce::Result::fail ("'" + item.trim() + "' starts before 0 s or ends after "
                                       + juce::String (maximumSeconds, 0) + " s");
        if (length <= 0.0)
            return juce::Result::fail ("'" + item.trim() + "' has no length");

        score.events.push_back ({ start, juce::MidiMessage::noteOn (1, (int) note, (juce::uint8) velocity) });
        score.events.push_back ({ start + length, juce::MidiMessage::noteOff (1, (int) note) });
        score.end = std::max (score.end, start + length);
    }

    if (score.events.empty())
        return juce::Result::fail ("no notes given");

    // For '60:1.5:1,60:0:1.5' the first note's start is added before the second's end, both at 1.5
    // s; sorting puts the end first, so the key is released and then struck again.
    sortEvents (score.events);
    out = std::move (score);
    return juce::Result::ok();
}

juce::Result readMidiFile (const juce::File& file, Score& out)
{
    if (file.isDirectory())
        return juce::Result::fail ("it is a folder, not a file");
    if (! file.existsAsFile())
        return juce::Result::fail ("no such file");
    if (file.getSize() > maximumMidiFileBytes)
        return juce::Result::fail ("too large for a MIDI file");

    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
        return juce::Result::fail (stream.getStatus().getErrorMessage());

    juce::MidiFile midi;
    int fileType = 0;
    // No note pairing: the score needs none, and JUCE's is quadratic in a hostile file.
    if (! midi.readFrom (stream, false, &fileType) || midi.getNumTracks() == 0)
        return juce::Result::fail ("not a Standard MIDI File, or a damaged one");
    if (fileType != 0 && fileType != 1)
        return juce::Result::fail ("a type " + juce::String (fileType)
                                   + " MIDI file; only types 0 and 1 can be played");
    // Must come before the clock is built, which divides by this value.
    if (midi.getTimeFormat() == 0)
        return juce::Result::fail ("the MIDI file's time division is 0");

    const TickClock clock (midi);

    Score score;
    bool hasNotes = false;
    double lastTime = 0.0;

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& message = holder->message;
            const double seconds = clock.secondsAt (message.getTimeStamp());
            // This test sees meta events too, so a lone marker past the limit refuses the whole
            // file. It also stops the infinity or NaN that an SMPTE division with 0 ticks per
            // frame produces.
            if (! std::isfinite (seconds) || seconds < 0.0 || seconds > maximumSeconds)
                return juce::Result::fail ("the MIDI file's events reach beyond " + juce::String (maximumSeconds, 0)
                                           + " s");

            if (message.isTempoMetaEvent())
            {
                const double secondsPerQuarter = message.getTempoSecondsPerQuarterNote();
                if (secondsPerQuarter > 0.0 && std::isfinite (secondsPerQuarter))
                    score.tempi.push_back ({ seconds, 60.0 / secondsPerQuarter });
                continue;
            }

            if (message.isMetaEvent() || message.isSysEx() || message.getChannel() == 0)
                continue;

            score.events.push_back ({ seconds, message });
            hasNotes = hasNotes || message.isNoteOn();
            lastTime = std::max (lastTime, seconds);
        }
    }

    if (! hasNotes)
        return juce::Result::fail ("the MIDI file holds no notes");

    // Tracks were read one after another, so changes may be out of order until here. Of changes at
    // the same time, the one read last stays last and wins in bpmAt.
    std::stable_sort (score.tempi.begin(),
                      score.tempi.end(),
                      [] (const TempoChange& a, const TempoChange& b) { return a.seconds < b.seconds; });
    // Gives the time before a late first change the standard 120 BPM; without this entry bpmAt
    // would apply the first change's tempo back to 0 s.
    if (score.tempi.empty() || score.tempi.front().seconds > 0.0)
        score.tempi.insert (score.tempi.begin(), { 0.0, 120.0 });

    // Whatever is still held when the file ends stops there, on every channel.
    score.end = lastTime;
    score.events.push_back ({ lastTime, juce::MidiMessage::allNotesOff (1) });

    sortEvents (score.events);
    out = std::move (score);
    return juce::Result::ok();
}
} // namespace render
