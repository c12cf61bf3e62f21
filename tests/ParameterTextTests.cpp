/*
 * Checks the parameters' text functions in both directions: position to text, and typed text back
 * to position. Most checks are round trips that compare texts, not positions, since a text is
 * rounded and many positions share one. The results are held against the editor's own formatting,
 * against note divisions while SYNC is on, and against hand-written values. The delay and wobble
 * texts depend on the current state of their sync switches, so a test has to set those before it
 * asks for a text.
 */
#include "ValueFormatting.h"
#include "ui/EditorTestSupport.h"

#include <gtest/gtest.h>

// What hosts show in their parameter lists and automation lanes, and what they parse when a
// value is typed in: the parameters' own text functions, as a host reaches them.

namespace
{
// The reference points into the processor's parameter tree, so it must not outlive the processor.
juce::RangedAudioParameter& hostParameter (KettlewaxAudioProcessor& processor, const char* id)
{
    auto* parameter = partsOf (processor).parameters.getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}

/** The panel's lower-case units as hosts show them: "0.4hz" is "0.4Hz", "6db" is "6dB". */
juce::String withUsualSpelling (const juce::String& panelText)
{
    // The comparison is case-sensitive and looks at the end alone, so "285ms", "1/4T" and a text
    // already ending in "Hz" pass through unchanged.
    if (panelText.endsWith ("hz"))
        return panelText.dropLastCharacters (2) + "Hz";
    if (panelText.endsWith ("db"))
        return panelText.dropLastCharacters (2) + "dB";
    return panelText;
}

/** The text with a space between the number and the unit, and in capitals: "240 MS". */
juce::String spacedAndShouted (const juce::String& text)
{
    // The first lower-case letter or percent sign is taken as the start of the unit. A text
    // without one, such as "1/4T", gives -1 and is merely put in capitals; "-35%" gives 3 and
    // becomes "-35 %".
    const int unitStart = text.indexOfAnyOf ("abcdefghijklmnopqrstuvwxyz%");
    if (unitStart <= 0)
        return text.toUpperCase();

    return (text.substring (0, unitStart) + " " + text.substring (unitStart)).toUpperCase();
}
} // namespace

TEST (ParameterTexts, MatchTheEditorsTextsAndTypeBackAtEveryTenth)
{
    auto processor = testhelpers::makePreparedProcessor();
    // Declared after the processor so that it is destroyed first; an editor must not outlive the
    // processor it belongs to.
    auto editor = editortest::openEditor (*processor);
    ASSERT_NE (editor, nullptr);

    for (auto& spec : parameterTable())
    {
        auto& parameter = hostParameter (*processor, spec.id);
        const auto unit = ValueFormatting::unitLabel (spec.id);

        for (int tenth = 0; tenth <= 10; ++tenth)
        {
            const float position = (float) tenth / 10.0f;
            SCOPED_TRACE (juce::String (spec.id) + " at " + juce::String (position));

            // The editor reads its value from the parameter, as it does when it paints.
            parameter.setValueNotifyingHost (position);
            const float plain = parameter.convertFrom0to1 (position);
            // Switches are formatted by the shared function directly, the other parameters by the
            // open editor, which knows the state its panel is showing.
            const auto editorText = spec.isBool
                                        ? ValueFormatting::formatValue (spec.id, plain, position, false)
                                        : KettlewaxEditorProbe::parameters (*editor).formatValue (spec.id, plain);

            const auto hostText = parameter.getText (position, 1024);
            EXPECT_EQ (hostText, withUsualSpelling (editorText));
            EXPECT_EQ (parameter.getCurrentValueAsText(), hostText);

            // Delay Time at 0.5 is about 284.6 ms and reads "285ms"; typed back it gives 285 ms, a
            // slightly different position with the same text. Comparing positions would fail here.
            EXPECT_EQ (parameter.getText (parameter.getValueForText (hostText), 1024), hostText);
            EXPECT_EQ (parameter.getText (parameter.getValueForText (spacedAndShouted (hostText)), 1024), hostText)
                << spacedAndShouted (hostText);

            // Without its unit a number is read in the parameter's own unit.
            if (unit.isNotEmpty() && hostText.endsWith (unit))
            {
                // A text that has switched units does not get this far: "2.0s" does not end in
                // "ms", and its bare "2.0" would be read as 2 ms.
                const auto bare = hostText.dropLastCharacters (unit.length());
                EXPECT_EQ (parameter.getText (parameter.getValueForText (bare), 1024), hostText) << bare;
            }
        }
    }
}

TEST (ParameterTexts, SyncedDelayAndWobbleShowTheDivisionTheSoundFollows)
{
    // With SYNC on the echo and the wobble follow a note division, and so do the texts a host
    // shows and reads; with it off they are times and rates again.
    struct Case
    {
        const char* id;
        const char* sync;
        // The position is handed to getText and the parameter itself stays where it is, so the
        // switch alone is what changes the text between the two rounds.
        float position;
        const char* free;
        const char* synced;
    };
    const Case cases[] { { ParamIDs::dlTime, ParamIDs::dlSync, 0.0f, "10ms", "1/32" },
                         { ParamIDs::dlTime, ParamIDs::dlSync, 0.5f, "285ms", "1/4T" },
                         { ParamIDs::dlTime, ParamIDs::dlSync, 0.58f, "430ms", "1/8." },
                         { ParamIDs::dlTime, ParamIDs::dlSync, 1.0f, "2.0s", "1/1" },
                         { ParamIDs::wbRate, ParamIDs::wbSync, 0.3f, "0.7Hz", "1/8T" },
                         { ParamIDs::wbRate, ParamIDs::wbSync, 1.0f, "20Hz", "1/1" } };

    auto processor = testhelpers::makePreparedProcessor();
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.position));
        auto& parameter = hostParameter (*processor, c.id);
        auto& sync = hostParameter (*processor, c.sync);

        for (bool synced : { false, true })
        {
            // Off comes first and on second, so each case sets both states itself and does not
            // depend on what the case before it left behind. The text must be typed back under the
            // same state it was made in.
            sync.setValueNotifyingHost (synced ? 1.0f : 0.0f);
            const auto text = parameter.getText (c.position, 1024);
            EXPECT_EQ (text, synced ? c.synced : c.free);
            EXPECT_EQ (parameter.getText (parameter.getValueForText (text), 1024), text);
            EXPECT_EQ (parameter.getLabel(), "");
        }
    }

    // Every division is read back typed, synced or not, as the position that picks it.
    auto& delay = hostParameter (*processor, ParamIDs::dlTime);
    hostParameter (*processor, ParamIDs::dlSync).setValueNotifyingHost (1.0f);
    // The expected text is the tidy form of the typed one: "1/8t" has to come back as "1/8T" and "
    // 1/2 " without its spaces.
    for (auto* typed : { "1/8T", "1/8t", "1/4.", "1/16", " 1/2 " })
        EXPECT_EQ (delay.getText (delay.getValueForText (typed), 1024), juce::String (typed).trim().toUpperCase())
            << typed;
}

TEST (ParameterTexts, TypeBackToThemselvesAtEveryValue)
{
    auto processor = testhelpers::makePreparedProcessor();

    for (auto* base : processor->getParameters())
    {
        constexpr int steps = 4000;
        // 4001 positions, both ends included, catch the places where rounding changes the number
        // of digits or the unit, which steps of a tenth would miss.
        for (int step = 0; step <= steps; ++step)
        {
            const float position = (float) step / (float) steps;
            const auto text = base->getText (position, 1024);
            const auto again = base->getText (base->getValueForText (text), 1024);
            if (again != text)
            {
                ADD_FAILURE() << base->getName (100) << " at " << position << ": \"" << text << "\" types back as \""
                              << again << "\"";
                // One report per parameter is enough; a wrong format would otherwise fail at
                // thousands of positions.
                break;
            }
        }
    }
}

TEST (ParameterTexts, RunFromTheHostsNamesToValues)
{
    // By name, as a host or a command line sees them; the texts a user would type.
    struct Case
    {
        const char* name;
        const char* text;
        float plain;
    };
    // Besides plain readings the rows cover a change of unit ("1.2s" is 1200 ms), a missing unit,
    // other case, a leading plus, and values beyond the range, which stop at its end: "99999ms"
    // gives Attack's 4000 and "-20%" gives 0.
    const Case cases[] { { "Delay Time", "250ms", 250.0f },
                         { "Delay Time", "1.2s", 1200.0f },
                         { "Attack", "4", 4.0f },
                         { "FD Speed", "0.4 Hz", 0.4f },
                         { "Wobble Rate", "12hz", 12.0f },
                         { "Sat Drive", "6dB", 6.0f },
                         { "Sat Tone", "-35%", -35.0f },
                         { "Tune", "-3.5st", -3.5f },
                         { "Pitch Bend", "+12.00st", 12.0f },
                         { "Smash", "Off", 0.0f },
                         { "All FX", "on", 1.0f },
                         { "Cutoff", "62%", 62.0f },
                         { "Preamp", "50", 50.0f },
                         { "Wobble Delay", "3.0s", 3000.0f },
                         { "Attack", "99999ms", 4000.0f },
                         { "Sustain", "-20%", 0.0f } };

    auto processor = testhelpers::makePreparedProcessor();
    for (auto& c : cases)
    {
        juce::RangedAudioParameter* found = nullptr;
        for (auto* base : processor->getParameters())
            if (base->getName (100) == c.name)
                found = dynamic_cast<juce::RangedAudioParameter*> (base);

        ASSERT_NE (found, nullptr) << c.name;
        // The value passes through a skewed 0 to 1 position in single precision, so the tolerance
        // is relative: 0.25 for 250 ms, but never below 0.001.
        EXPECT_NEAR (found->convertFrom0to1 (found->getValueForText (c.text)),
                     c.plain,
                     1.0e-3f * std::max (1.0f, std::abs (c.plain)))
            << c.name << " = " << c.text;
    }
}

TEST (ParameterTexts, TextsThatAreNoValueGiveTheDefault)
{
    auto processor = testhelpers::makePreparedProcessor();
    // The two switches have opposite defaults, Smash on and Delay Sync off, so an answer that was
    // the same for both would fail.
    for (auto* id : { ParamIDs::attack, ParamIDs::stTone, ParamIDs::mbOn, ParamIDs::dlSync })
    {
        auto& parameter = hostParameter (*processor, id);
        // "5 parsecs" begins with a good number, yet an unknown unit rejects the whole text:
        // Attack gives its default 4 and not 5.
        for (auto* text : { "", "loud", "5 parsecs" })
            EXPECT_FLOAT_EQ (parameter.getValueForText (text), parameter.getDefaultValue())
                << id << " \"" << text << "\"";
    }
}

TEST (ParameterTexts, RespectTheRoomAHostGives)
{
    auto processor = testhelpers::makePreparedProcessor();
    auto& tune = hostParameter (*processor, ParamIDs::tune);
    // A length of 0 means no limit. Any other length cuts the finished text, even in the middle of
    // the number.
    EXPECT_EQ (tune.getText (1.0f, 0), "+48.00st");
    EXPECT_EQ (tune.getText (1.0f, 4), "+48.");
    EXPECT_EQ (hostParameter (*processor, ParamIDs::mono).getText (1.0f, 1), "O");
}
