// Loads a built Kettlewax bundle through JUCE's plug-in hosting, as a host would, and checks
// what a host sees: identity, parameters, programs, layouts and a rendered block.
// Usage: kettlewax_host_check vst3|lv2 BUNDLE

#include <juce_audio_processors/juce_audio_processors.h>

// These warnings are off for the two VST3 SDK headers only; the closing macro restores them for
// the code below.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow",
                                     "-Wnon-virtual-dtor",
                                     "-Wzero-as-null-pointer-constant",
                                     "-Wsign-conversion",
                                     "-Wextra-semi",
                                     "-Wpedantic",
                                     "-Wunused-parameter",
                                     "-Wcast-align",
                                     "-Wredundant-decls")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cmath>
#include <iostream>

namespace
{
// Counted by check across the whole run; main turns it into the exit code.
int failures = 0;

// Reports and counts but never stops the run, so a caller that checks a pointer must still test it
// before using it.
void check (bool condition, const juce::String& what)
{
    std::cout << (condition ? "  ok   " : "  FAIL ") << what << std::endl;
    if (! condition)
        ++failures;
}

struct ExpectedParameter
{
    const char* name;
    // In the unit the parameter displays, not the normalised 0 to 1: 4 for an attack shown as
    // "4ms". Switches use 0 or 1.
    float defaultValue;
};

// The order matters for VST3, where entry i is compared with the i-th automatable parameter; for
// LV2 only the names count. The table's size is also the expected parameter count, so a parameter
// added to the plug-in needs a row here at its position.
const ExpectedParameter expectedParameters[] = {
    { "Attack", 4 },       { "Decay", 180 },      { "Sustain", 80 },
    { "Release", 240 },    { "Glide", 0 },        { "Tune", 0 },
    { "Mono", 0 },         { "Velocity", 0 },     { "Infinite Loop", 0 },
    { "Doubler Mode", 1 }, { "FD Manual", 35 },   { "FD Width", 50 },
    { "FD Speed", 0.4f },  { "FD Regen", 40 },    { "FD Mix", 50 },
    { "FD Power", 1 },     { "Delay Time", 350 }, { "Delay Feedback", 40 },
    { "Delay Mix", 25 },   { "Delay Power", 1 },  { "Delay Sync", 0 },
    { "Reverb Size", 60 }, { "Reverb Damp", 50 }, { "Reverb Mix", 20 },
    { "Reverb Power", 1 }, { "Wobble Rate", 2 },  { "Wobble Depth", 50 },
    { "Wobble Delay", 0 }, { "Wobble Power", 1 }, { "Wobble Sync", 0 },
    { "Sat Drive", 6 },    { "Sat Tone", 0 },     { "Sat Mix", 100 },
    { "Sat Power", 1 },    { "Smash", 1 },        { "All FX", 1 },
    { "Preamp", 35 },      { "Cutoff", 100 },     { "Pitch Bend", 0 },
};

// Gives null for any other kind, which main reports as a usage error.
std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& kind)
{
    if (kind == "vst3")
        return std::make_unique<juce::VST3PluginFormat>();
    if (kind == "lv2")
        return std::make_unique<juce::LV2PluginFormat>();
    return nullptr;
}

// The returned array owns the descriptions, so a pointer to one is valid only while the array
// lives. For LV2 the search covers the folder around the bundle and can return neighbouring
// plug-ins as well; main picks by name.
juce::OwnedArray<juce::PluginDescription>
    findTypes (juce::AudioPluginFormat& format, const juce::String& kind, const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> types;

    if (kind == "vst3")
    {
        format.findAllTypesForFile (types, bundle.getFullPathName());
    }
    else
    {
        // JUCE's LV2 host names plug-ins by URI: search the bundle's folder, then ask for each URI.
        for (auto& uri :
             format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()),
                                           false,
                                           true))
            format.findAllTypesForFile (types, uri);
    }

    return types;
}

const ExpectedParameter* findExpected (const juce::String& name)
{
    for (auto& expected : expectedParameters)
        if (name == expected.name)
            return &expected;
    return nullptr;
}

// JUCE's VST3 host shows a single program as no program list at all; a VST3 host (and
// the SDK's validator) reads it from the plug-in's IUnitInfo, as this does.
struct Vst3ProgramNames : juce::ExtensionsVisitor
{
    juce::StringArray names;
    // Stays -1 when the instance is not VST3 or offers no IUnitInfo, and the program list check is
    // then skipped. A 0 means the plug-in answered that it has no lists, which fails that check.
    int lists = -1;

    void visitVST3Client (const VST3Client& client) override
    {
        auto* component = client.getIComponentPtr();
        Steinberg::Vst::IUnitInfo* units = nullptr;
        // A successful queryInterface adds a reference, which the release at the end gives back.
        // This early return is taken when there is no interface to release.
        if (component == nullptr
            || component->queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units))
                   != Steinberg::kResultOk
            || units == nullptr)
            return;

        lists = units->getProgramListCount();
        Steinberg::Vst::ProgramListInfo info {};
        if (lists > 0 && units->getProgramListInfo (0, info) == Steinberg::kResultOk)
        {
            for (Steinberg::int32 i = 0; i < info.programCount; ++i)
            {
                // Zeroed first, so a call that writes nothing yields an empty name, which
                // checkInstance rejects. The cast only bridges two 16-bit character types.
                Steinberg::Vst::String128 name {};
                units->getProgramName (info.id, i, name);
                names.add (juce::String (
                    juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
            }
        }
        units->release();
    }
};

// What differs between the formats as JUCE hosts them: VST3 keeps the plug-in's parameter
// order, its tail and its bus layouts; LV2 has fixed stereo ports, no tail, and hosts list
// its parameters in the order of their URIs, so they are matched by name there.
struct FormatTraits
{
    // A false flag drops or loosens a check in checkInstance or main instead of expecting the
    // opposite. showsPluginTexts covers three of them: the default texts, the synced delay text
    // and the round trip from text to value.
    bool keepsParameterOrder, reportsTail, negotiatesLayouts, reportsVersion, showsPluginTexts;
};

// What a host's parameter list shows at the defaults: the editor's texts, with units.
struct ExpectedText
{
    const char* name;
    const char* text;
    const char* label;
};
// The units are part of the text itself, so each label is expected to be empty.
const ExpectedText expectedTexts[] = {
    { "Attack", "4ms", "" },   { "FD Speed", "0.4Hz", "" }, { "Sat Drive", "6dB", "" },
    { "Sat Tone", "+0%", "" }, { "Tune", "+0.00st", "" },   { "Smash", "On", "" },
};

// Goes from what a host can read without playing to an actual render. The one parameter it
// changes, Delay Sync, is set back before the later checks, and the instance ends with its
// resources released, though main still uses it for the state test.
void checkInstance (juce::AudioPluginInstance& instance, const FormatTraits& traits)
{
    check (instance.getName() == "Kettlewax", "instance name is Kettlewax (" + instance.getName() + ")");
    if (traits.reportsTail)
        check (std::abs (instance.getTailLengthSeconds() - 4.0) < 1.0e-9, "tail is 4 s");
    // One program, named after the sound (the built-in tone's "default" when nothing is
    // loaded); JUCE's VST3 host shows a single-program list as no list at all.
    check (instance.getNumPrograms() <= 1, "at most one program (" + juce::String (instance.getNumPrograms()) + ")");
    if (instance.getNumPrograms() == 1)
        check (instance.getProgramName (0).isNotEmpty(), "program 0 is named \"" + instance.getProgramName (0) + "\"");

    Vst3ProgramNames vst3;
    // Calls the visitor before returning, and only a VST3 instance reaches visitVST3Client.
    instance.getExtensions (vst3);
    if (vst3.lists >= 0)
        check (vst3.lists == 1 && vst3.names.size() == 1 && vst3.names[0].isNotEmpty(),
               "one VST3 program list with one named program (" + juce::String (vst3.lists) + " lists, \""
                   + vst3.names.joinIntoString ("\", \"") + "\")");
    check (instance.acceptsMidi(), "accepts MIDI");
    check (! instance.producesMidi(), "produces no MIDI");

    juce::Array<juce::AudioProcessorParameter*> automatable;
    for (auto* parameter : instance.getParameters())
    {
        // A bypass control can come from the plug-in wrapper and has no row in the table, so
        // counting it would shift every later index. The name comparison catches one that the
        // instance does not report through getBypassParameter.
        const bool isBypass =
            parameter == instance.getBypassParameter() || parameter->getName (100).equalsIgnoreCase ("Bypass");
        if (parameter->isAutomatable() && ! isBypass)
            automatable.add (parameter);
    }

    check (automatable.size() == (int) std::size (expectedParameters),
           juce::String ((int) std::size (expectedParameters)) + " automatable parameters ("
               + juce::String (automatable.size()) + ")");

    // Bounded by the shorter list: a wrong count has already been reported above and must not lead
    // to reading past either end.
    for (int i = 0; i < juce::jmin (automatable.size(), (int) std::size (expectedParameters)); ++i)
    {
        auto* parameter = automatable[i];
        const auto* found =
            traits.keepsParameterOrder ? &expectedParameters[i] : findExpected (parameter->getName (100));
        check (found != nullptr && parameter->getName (100) == found->name,
               "parameter " + juce::String (i) + " is " + (found != nullptr ? found->name : "?") + " ("
                   + parameter->getName (100) + ")");
        if (found == nullptr)
            continue;
        const auto& expected = *found;

        // getFloatValue reads the leading number and ignores the unit, so "180ms" gives 180.
        const float shown = parameter->getText (parameter->getDefaultValue(), 32).getFloatValue();
        const bool isSwitch = parameter->getNumSteps() == 2 || parameter->isBoolean();
        // A switch shows a word, and "On" would parse as 0 where the table says 1. Its normalised
        // default is therefore compared with 0.5 instead.
        const float shownDefault = isSwitch ? (parameter->getDefaultValue() > 0.5f ? 1.0f : 0.0f) : shown;
        // The margin grows with the value to absorb rounding in the shown text: about 0.36 for a
        // default of 350, but only 0.0104 for 0.4.
        check (std::abs (shownDefault - expected.defaultValue) <= 0.01f + 0.001f * std::abs (expected.defaultValue),
               juce::String ("  default of ") + expected.name + " is " + juce::String (expected.defaultValue) + " ("
                   + juce::String (shownDefault) + ")");
    }

    // JUCE's LV2 host makes its own texts from the plug-in's ranges; they are only shown.
    for (auto& expected : expectedTexts)
        for (auto* parameter : automatable)
            if (parameter->getName (100) == expected.name)
            {
                const auto text = parameter->getText (parameter->getDefaultValue(), 32);
                const auto what =
                    juce::String ("  ") + expected.name + " shows \"" + text + "\" \"" + parameter->getLabel() + "\"";
                if (traits.showsPluginTexts)
                    check (text == expected.text && parameter->getLabel() == expected.label, what);
                else
                    std::cout << "  info " << what << std::endl;
            }

    // With Delay Sync on, the host shows the division the echo follows.
    if (traits.showsPluginTexts)
    {
        juce::AudioProcessorParameter *delayTime = nullptr, *delaySync = nullptr;
        for (auto* parameter : automatable)
        {
            if (parameter->getName (100) == "Delay Time")
                delayTime = parameter;
            if (parameter->getName (100) == "Delay Sync")
                delaySync = parameter;
        }
        if (delayTime != nullptr && delaySync != nullptr)
        {
            // Only the switch changes here. The delay time is asked for the text of the same
            // default value, so a different answer must come from the sync setting.
            delaySync->setValue (1.0f);
            const auto synced = delayTime->getText (delayTime->getDefaultValue(), 32);
            // Has to be off again before the round trip below, which would otherwise read Delay
            // Time's synced texts.
            delaySync->setValue (0.0f);
            check (synced == "1/8.", "  synced Delay Time shows \"" + synced + "\"");
        }
    }

    // A host's automation lane types a shown text back into a value, through the wrapper.
    if (traits.showsPluginTexts)
    {
        // Compares texts rather than values, because a rounded text cannot give back the exact
        // value. Each parameter is tried at eleven points from 0.0 to 1.0, and the failures are
        // collected so that one line names them all.
        juce::StringArray unstable;
        for (auto* parameter : automatable)
            for (int tenth = 0; tenth <= 10; ++tenth)
            {
                const auto text = parameter->getText ((float) tenth / 10.0f, 128);
                if (parameter->getText (parameter->getValueForText (text), 128) != text)
                    unstable.add (parameter->getName (100) + " \"" + text + "\"");
            }
        check (unstable.isEmpty(), "every text types back to itself " + unstable.joinIntoString (", "));
    }

    for (auto channels : traits.negotiatesLayouts ? std::vector<int> { 1, 2 } : std::vector<int> { 2 })
    {
        // Only an output bus is added, as the plug-in is an instrument without audio input.
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
        check (instance.checkBusesLayoutSupported (layout), juce::String (channels) + "-channel output accepted");
    }

    juce::AudioProcessor::BusesLayout surround;
    surround.outputBuses.add (juce::AudioChannelSet::create5point1());
    if (traits.negotiatesLayouts)
        check (! instance.checkBusesLayoutSupported (surround), "5.1 output refused");

    instance.setPlayConfigDetails (0, 2, 48000.0, 512);
    instance.prepareToPlay (48000.0, 512);
    // processBlock needs a channel for every output, so the buffer grows beyond two if the
    // instance reports more.
    juce::AudioBuffer<float> block (juce::jmax (2, instance.getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    bool finite = true;
    float peak = 0.0f;
    // Eight blocks of 512 samples are 4096 samples, about 85 ms at 48 kHz. The MIDI buffer stays
    // empty throughout, so the output should be silence.
    for (int b = 0; b < 8; ++b)
    {
        block.clear();
        instance.processBlock (block, midi);
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int s = 0; s < block.getNumSamples(); ++s)
            {
                // Tracked apart from the peak because jmax keeps the old value when compared with
                // a NaN, so a NaN would leave the peak looking silent.
                finite = finite && std::isfinite (block.getSample (c, s));
                peak = juce::jmax (peak, std::abs (block.getSample (c, s)));
            }
    }
    instance.releaseResources();
    check (finite, "rendered blocks are finite");
    // The limit of 1e-6 is -120 dB relative to full scale.
    check (peak < 1.0e-6f, "rendered blocks without notes are silent (peak " + juce::String (peak) + ")");
}
} // namespace

// Exits with 0 when every check passed, 1 when any failed, and 2 when the arguments name no usable
// format or bundle.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: kettlewax_host_check vst3|lv2 BUNDLE" << std::endl;
        return 2;
    }

    // Declared before the format and the instances so that it is destroyed after them; hosted
    // plug-ins need JUCE's message thread set up for as long as they exist.
    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::String kind (argv[1]);
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    auto format = makeFormat (kind);
    if (format == nullptr || ! bundle.exists())
    {
        std::cerr << "no such format or bundle: " << argv[1] << " " << argv[2] << std::endl;
        return 2;
    }

    auto types = findTypes (*format, kind, bundle);
    juce::PluginDescription* found = nullptr;
    // found points into types, which therefore has to outlive both createInstanceFromDescription
    // calls. If several descriptions carry the name, the last one is used.
    for (auto* type : types)
        if (type->name == "Kettlewax")
            found = type;

    check (found != nullptr, "the bundle holds a plug-in named Kettlewax");
    if (found == nullptr)
        return 1;

    std::cout << "  (" << found->fileOrIdentifier << ")" << std::endl;
    check (found->manufacturerName == "Tallowmere", "maker is Tallowmere (" + found->manufacturerName + ")");
    // makeFormat has already turned away other kinds, so the second set of flags is LV2's.
    const FormatTraits traits = kind == "vst3" ? FormatTraits { true, true, true, true, true }
                                               : FormatTraits { false, false, false, false, false };
    // The message is joined from adjacent literals, so KETTLEWAX_VERSION must be defined as a
    // quoted string.
    if (traits.reportsVersion)
        check (found->version == KETTLEWAX_VERSION, "version is " KETTLEWAX_VERSION " (" + found->version + ")");
    check (found->isInstrument, "is an instrument");
    if (kind == "vst3")
        check (found->category == "Instrument|Synth", "category is Instrument|Synth (" + found->category + ")");
    else
        check (found->fileOrIdentifier == KETTLEWAX_LV2_URI, "LV2 URI is " + juce::String (KETTLEWAX_LV2_URI));

    juce::String error;
    // error is filled in when creation fails, so the check's message ends with the reason.
    auto instance = format->createInstanceFromDescription (*found, 48000.0, 512, error);
    check (instance != nullptr, "instance created " + error);
    if (instance != nullptr)
        checkInstance (*instance, traits);

    // As a host reopening a project: the state given to a new instance comes back unchanged.
    if (instance != nullptr)
    {
        // Moves one value away from its default, so a new instance that ignored the saved state
        // could not match by chance. The index operator of juce::Array returns null past the end,
        // which the condition catches.
        if (auto* attack = instance->getParameters()[traits.keepsParameterOrder ? 0 : 1])
            attack->setValueNotifyingHost (0.37f);

        juce::MemoryBlock saved, again;
        instance->getStateInformation (saved);
        auto reopened = format->createInstanceFromDescription (*found, 48000.0, 512, error);
        check (reopened != nullptr, "second instance created " + error);
        if (reopened != nullptr)
        {
            reopened->setStateInformation (saved.getData(), (int) saved.getSize());
            reopened->getStateInformation (again);
            // The size test keeps two empty or nearly empty states from passing as equal.
            // Comparing bytes also requires the plug-in to write the same state in the same form
            // each time.
            check (saved.getSize() > 1000 && saved == again,
                   "state comes back byte for byte (" + juce::String ((int) saved.getSize()) + " and "
                       + juce::String ((int) again.getSize()) + " bytes)");
        }
    }

    // Destroys the plug-in before the summary, so a crash in its destructor comes before any line
    // reporting success.
    instance.reset();
    std::cout << (failures == 0 ? "all checks passed" : juce::String (failures) + " checks failed") << std::endl;
    return failures == 0 ? 0 : 1;
}
