/*
 * Holds the table of factory presets and the small builders that turn musical arguments into lists
 * of parameter ids and plain values. A recipe joins an envelope, the playing modes and effect
 * stages it needs, and an output setting into one list. Tempo-synced stages go through syncKnob,
 * which turns a division label into the knob value that selects it. The table is built once, on
 * the first call, and the builders are not used after that.
 */
#include "FactoryLibrary.h"

#include "Parameters.h"
#include "dsp/NoteDivisions.h"

namespace factory
{
namespace
{
    using namespace ParamIDs;
    using Settings = std::vector<Setting>;

    // Appends the lists in argument order and does not merge repeated ids. A recipe should
    // therefore take at most one builder per stage, as two would set the same ids twice.
    Settings join (std::initializer_list<Settings> parts)
    {
        Settings all;
        for (auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());
        return all;
    }

    // Attack is in milliseconds: the library check multiplies it by 0.001 to get seconds. Sustain
    // runs from 0 to 100 in the table; at 0, as in Neon Pluck, the sound dies away over the decay
    // even while the key is held.
    Settings envelope (float a, float d, float s, float r)
    {
        return { { attack, a }, { decay, d }, { sustain, s }, { release, r } };
    }
    // Sets the glide time together with mono, so a recipe cannot name a glide and forget the mode
    // it belongs to.
    Settings monoGlide (float ms) { return { { mono, 1.0f }, { glide, ms } }; }
    // These three lists are built during static initialisation and copied into the table when
    // factoryLibrary() first runs. Calling that function from another file's static initialiser
    // could read them before they exist.
    const Settings velocity { { velOn, 1.0f } };
    const Settings held { { infLoop, 1.0f } };
    const Settings smash { { mbOn, 1.0f } };

    // Shares its stage, and so all seven ids, with flanger(); only the value of fdMode differs. A
    // recipe can have one or the other, not both.
    Settings doubler (float manual, float width, float speed, float regen, float mix)
    {
        return { { fdPower, 1.0f },  { fdMode, 1.0f },   { fdManual, manual }, { fdWidth, width },
                 { fdSpeed, speed }, { fdRegen, regen }, { fdMix, mix } };
    }

    Settings flanger (float manual, float width, float speed, float regen, float mix)
    {
        return { { fdPower, 1.0f },  { fdMode, 0.0f },   { fdManual, manual }, { fdWidth, width },
                 { fdSpeed, speed }, { fdRegen, regen }, { fdMix, mix } };
    }

    // Turns sync off explicitly, because dlTime is read as milliseconds only then. With sync on,
    // the same knob's position picks a note division.
    Settings delayMs (float ms, float feedback, float mix)
    {
        return { { dlPower, 1.0f }, { dlSync, 0.0f }, { dlTime, ms }, { dlFb, feedback }, { dlMix, mix } };
    }

    Settings delaySynced (const char* division, float feedback, float mix)
    {
        // The id given to syncKnob must be the id being set: the value is worked out on that
        // parameter's own range and would select another division on a different one.
        return { { dlPower, 1.0f },
                 { dlSync, 1.0f },
                 { dlTime, syncKnob (dlTime, division) },
                 { dlFb, feedback },
                 { dlMix, mix } };
    }

    // Mix is the main difference between a hint of room and a wash: the table goes from 8 for
    // Rubber Pluck to 55 for Frozen Shimmer.
    Settings reverb (float size, float damp, float mix)
    {
        return { { rvPower, 1.0f }, { rvSize, size }, { rvDamp, damp }, { rvMix, mix } };
    }

    /** The wobble as a vibrato that waits onsetMs after each note before it sets in. */
    Settings vibrato (float hz, float depth, float onsetMs)
    {
        // The onset time travels in wbShape. Square Hero passes 450, so its notes stay straight
        // for 0.45 s, while Drawbar Organ passes 0 and wobbles from the start.
        return { { wbPower, 1.0f }, { wbSync, 0.0f }, { wbRate, hz }, { wbDepth, depth }, { wbShape, onsetMs } };
    }

    // Same stage as vibrato(), with the rate given as a division label; depth and onset keep their
    // meaning.
    Settings vibratoSynced (const char* division, float depth, float onsetMs)
    {
        return { { wbPower, 1.0f },
                 { wbSync, 1.0f },
                 { wbRate, syncKnob (wbRate, division) },
                 { wbDepth, depth },
                 { wbShape, onsetMs } };
    }

    // Tone is signed, with 0 as the middle: the table uses -30 for Round Sub and up to 30 for
    // Talkbox.
    Settings saturation (float drive, float tone, float mix)
    {
        return { { stPower, 1.0f }, { stDrive, drive }, { stTone, tone }, { stMix, mix } };
    }
    // Preamp goes to the master parameter and is what balances a preset against the library check:
    // too low fails as nearly silent, too high puts more than a tenth of the samples in the
    // limiter's knee. Each recipe ends with this call.
    Settings output (float cutoffKnob, float preamp) { return { { cutoff, cutoffKnob }, { master, preamp } }; }
} // namespace

float syncKnob (const char* id, const char* label)
{
    // A label that matches no division leaves the index at 0 and so selects the first one. Labels
    // must match the text in noteDivisions exactly, including the dot in "1/8.".
    int index = 0;
    for (int i = 0; i < (int) noteDivisions.size(); ++i)
        if (juce::String (noteDivisions[(size_t) i].label) == label)
            index = i;

    // The id must name a known parameter, because its limits are read straight away.
    const auto* spec = findParameterSpec (id);
    jassert (spec != nullptr);
    // Built from the parameter's own limits and skew, so that a knob position converts to the same
    // plain value as in the instrument. If there were 16 divisions, index 4 would lie at (4 + 0.5)
    // / 16 = 0.28125 of the travel, well inside its stretch from 0.25 to 0.3125.
    const juce::NormalisableRange<float> range (spec->minimum, spec->maximum, spec->step, spec->skew);

    // The middle of the division's stretch of knob travel, safe from rounding at either edge.
    return range.convertFrom0to1 (((float) index + 0.5f) / (float) noteDivisions.size());
}

// The rows are positional, and swapping two neighbouring numbers, such as sample pitch and channel
// count, still compiles. The test note may differ from the sample's pitch: 303 Squenk is
// synthesised at note 36, gets tune 48 - 36 = 12 and is checked at note 43, so the check also
// covers transposition. The library check looks for "Bass - 303 Squenk" by name as the start-up
// preset, so renaming it means changing the check too. The returned reference stays valid until
// the program exits.
const std::vector<PresetRecipe>& factoryLibrary()
{
    using namespace sounds;

    // clang-format off
    static const std::vector<PresetRecipe> library {
        // Bass: samples at C2, so the low notes keep their harmonics.
        { "Bass", "Bass - 303 Squenk", "squenk saw C2", 36, 1, 1.6, acidSaw, 43, "Ember",
          // A short release: mono glides only from a note still sounding, so only tied steps slide.
          join ({ envelope (1, 260, 55, 35), monoGlide (55), velocity, saturation (11, 15, 75),
                  delaySynced ("1/8.", 32, 16), smash, output (88, 36) }) },
        { "Bass", "Bass - Round Sub", "round sub C2", 36, 1, 3.0, roundSub, 36, "Ember",
          join ({ envelope (2, 400, 90, 120), monoGlide (25), held, saturation (4, -30, 50), smash, output (70, 40) }) },
        { "Bass", "Bass - Rubber Pluck", "rubber fm C2", 36, 1, 2.2, rubberFm, 40, "Ember",
          join ({ envelope (1, 600, 35, 150), velocity, saturation (8, 10, 60), reverb (25, 60, 8), smash,
                  output (80, 36) }) },
        { "Bass", "Bass - Reese Growl", "reese saws C2", 36, 2, 4.0, reeseSaws, 38, "Ember",
          join ({ envelope (8, 900, 85, 260), monoGlide (120), held, flanger (40, 60, 0.15f, 55, 35),
                  saturation (9, -20, 70), smash, output (75, 48) }) },

        // Keys
        { "Keys", "Keys - Tine Electric", "tine fm C4", 60, 1, 4.0, tineElectric, 64, "Walnut",
          join ({ envelope (1, 4000, 40, 380), velocity, doubler (20, 45, 0.7f, 10, 30), reverb (45, 55, 18),
                  saturation (3, 10, 40), smash, output (92, 44) }) },
        { "Keys", "Keys - Felt Upright", "felt piano C4", 60, 2, 4.5, feltPiano, 60, "Walnut",
          join ({ envelope (1, 4000, 60, 600), velocity, reverb (55, 65, 22), smash, output (85, 36) }) },
        { "Keys", "Keys - Drawbar Organ", "drawbars C3", 48, 1, 3.0, drawbarOrgan, 55, "Walnut",
          join ({ envelope (3, 10, 100, 60), held, vibrato (6.4f, 10, 0), doubler (30, 35, 0.9f, 5, 35),
                  saturation (10, 0, 60), reverb (35, 50, 12), output (100, 34) }) },

        // Plucks
        { "Plucks", "Plucks - Nylon Pick", "nylon string C3", 48, 1, 3.0, nylonPluck, 52, "Walnut",
          join ({ envelope (1, 3000, 50, 500), velocity, doubler (15, 20, 0.3f, 0, 25), reverb (40, 50, 18), smash,
                  output (95, 38) }) },
        { "Plucks", "Plucks - Glass Harp", "glass harp C4", 60, 2, 5.0, glassHarp, 67, "Slate",
          join ({ envelope (1, 4000, 70, 1500), velocity, delaySynced ("1/4.", 38, 22), reverb (70, 35, 30),
                  output (100, 46) }) },
        { "Plucks", "Plucks - Neon Pluck", "filter pluck C4", 60, 1, 2.0, filterPluck, 60, "Slate",
          join ({ envelope (1, 700, 0, 250), velocity, delaySynced ("1/8", 45, 28), reverb (50, 40, 20),
                  saturation (5, 20, 50), smash, output (90, 36) }) },

        // Pads: long attacks and releases, held on the sustain loop.
        { "Pads", "Pads - Velvet Strings", "string ensemble C3", 48, 2, 5.0, ensembleStrings, 55, "Slate",
          join ({ envelope (650, 1000, 85, 1800), held, doubler (35, 50, 0.35f, 20, 45), reverb (80, 55, 40), smash,
                  output (80, 34) }) },
        { "Pads", "Pads - Slow Tide", "pulse width pad C3", 48, 2, 5.0, pulseWidthPad, 48, "Slate",
          join ({ envelope (900, 1500, 80, 2400), held, vibrato (0.3f, 6, 0), delayMs (480, 30, 14),
                  reverb (75, 60, 35), output (85, 36) }) },
        { "Pads", "Pads - Dust Halo", "halo partials C4", 60, 2, 6.0, haloPartials, 60, "Slate",
          join ({ envelope (1200, 2000, 85, 3000), held, flanger (60, 70, 0.08f, 45, 30), reverb (90, 45, 45),
                  output (100, 34) }) },

        // Leads: mono with glide.
        { "Leads", "Leads - Square Hero", "square lead C4", 60, 1, 3.0, squareLead, 67, "Ember",
          join ({ envelope (4, 300, 85, 180), monoGlide (80), held, vibrato (5.6f, 12, 450),
                  delaySynced ("1/8.", 35, 20), saturation (7, 15, 60), reverb (40, 50, 12), smash, output (90, 34) }) },
        { "Leads", "Leads - Sync Scream", "sync saw C4", 60, 1, 3.0, syncLead, 62, "Ember",
          join ({ envelope (2, 500, 80, 150), monoGlide (35), held, saturation (14, 25, 80), delayMs (230, 30, 15),
                  smash, output (78, 44) }) },
        { "Leads", "Leads - Soft Flute", "breath flute C5", 72, 1, 3.0, breathFlute, 76, "Walnut",
          join ({ envelope (60, 200, 90, 220), monoGlide (40), held, vibrato (5.0f, 9, 280), reverb (55, 50, 25),
                  output (100, 36) }) },

        // Mallets: velocity on, the sample's own decay.
        { "Mallets", "Mallets - Rosewood Marimba", "marimba C4", 60, 1, 2.5, woodMarimba, 60, "Walnut",
          join ({ envelope (1, 2500, 100, 300), velocity, reverb (45, 60, 18), smash, output (95, 38) }) },
        { "Mallets", "Mallets - Motor Vibes", "vibraphone C4", 60, 1, 5.0, motorVibes, 65, "Walnut",
          join ({ envelope (1, 4000, 100, 900), velocity, doubler (25, 30, 0.4f, 0, 20), reverb (60, 50, 25),
                  output (100, 48) }) },
        { "Mallets", "Mallets - Glockenspiel", "glockenspiel C5", 72, 1, 3.5, glockenspiel, 72, "Slate",
          join ({ envelope (1, 3000, 100, 1200), velocity, delaySynced ("1/4", 30, 18), reverb (65, 40, 28),
                  output (100, 46) }) },

        // Vocal-like: additive singers through vowel formants.
        { "Vocal-like", "Vocal-like - Aah Choir", "choir aah C4", 60, 2, 4.0, choirAah, 60, "Slate",
          join ({ envelope (250, 800, 90, 900), held, vibrato (5.1f, 8, 350), reverb (80, 50, 38), smash,
                  output (85, 34) }) },
        { "Vocal-like", "Vocal-like - Ooh Pad", "choir ooh C3", 48, 2, 4.0, choirOoh, 55, "Slate",
          join ({ envelope (500, 900, 85, 1600), held, doubler (40, 40, 0.25f, 15, 35), reverb (85, 60, 40),
                  output (80, 36) }) },
        { "Vocal-like", "Vocal-like - Talkbox", "talking vowels C3", 48, 1, 3.0, talkingVowels, 50, "Ember",
          join ({ envelope (5, 400, 90, 160), monoGlide (60), saturation (8, 30, 60), delaySynced ("1/8", 30, 15),
                  smash, output (95, 36) }) },

        // Textures: slow movement and long tails.
        { "Textures", "Textures - Frozen Shimmer", "shimmer octaves C4", 60, 2, 6.0, shimmerOctaves, 60, "Slate",
          join ({ envelope (1500, 2000, 90, 4000), held, flanger (70, 80, 0.05f, 60, 30), vibratoSynced ("1/1", 4, 0),
                  delaySynced ("1/2", 55, 30), reverb (95, 30, 55), output (100, 42) }) },
        { "Textures", "Textures - Rusty Drone", "rusty drone C2", 36, 2, 5.0, rustyDrone, 36, "Ember",
          join ({ envelope (400, 1500, 90, 2000), held, flanger (50, 60, 0.12f, 75, 45), saturation (16, -10, 70),
                  reverb (70, 70, 30), smash, output (65, 36) }) },
        { "Textures", "Textures - Breath Reed", "breath reed C3", 48, 1, 4.0, breathReed, 55, "Slate",
          join ({ envelope (300, 1000, 85, 1200), held, vibrato (4.2f, 6, 600), delayMs (650, 45, 25),
                  reverb (75, 55, 35), output (90, 36) }) },
    };
    // clang-format on

    return library;
}
} // namespace factory
