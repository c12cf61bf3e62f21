/*
 * Reads a RIFF sound font into memory and gives back its pitched samples as float audio, each with
 * the root note that the font's own zones imply. The file is cut into named chunks; then presets
 * lead to instruments, instruments to zones and zones to sample headers, and the roots are
 * gathered in cents. The last loop needs that walk complete, as it decides from it which samples
 * to keep, skip or join into stereo. Multi-byte numbers are read through Bytes, which answers 0
 * past the end.
 */
#include "SoundFont.h"

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace soundfont
{
namespace
{
    /** A byte range of the file with little-endian readers that never step outside it. */
    struct Bytes
    {
        // Points into memory that it doesn't own: the block loaded by read must outlive each Bytes
        // made from it.
        const juce::uint8* data = nullptr;
        size_t size = 0;

        // Compares by subtraction because offset + count could wrap round for a huge count. With
        // size 10 and offset 8, a count of 4 is refused since only 2 bytes remain.
        bool has (size_t offset, size_t count) const noexcept { return offset <= size && count <= size - offset; }
        juce::uint32 u32 (size_t offset) const noexcept
        {
            return has (offset, 4)
                       ? (juce::uint32) data[offset] | ((juce::uint32) data[offset + 1] << 8)
                             | ((juce::uint32) data[offset + 2] << 16) | ((juce::uint32) data[offset + 3] << 24)
                       : 0;
        }
        int u16 (size_t offset) const noexcept { return has (offset, 2) ? data[offset] | (data[offset + 1] << 8) : 0; }
        // Reads the same two bytes as a signed number: 0xFFFE becomes -2.
        int s16 (size_t offset) const noexcept { return (int) (juce::int16) (juce::uint16) u16 (offset); }
        bool tag (size_t offset, const char* fourCC) const noexcept
        {
            return has (offset, 4) && std::memcmp (data + offset, fourCC, 4) == 0;
        }
        // A range that doesn't fit comes back with a null data pointer, which is what read tests
        // to find chunks missing or cut short.
        Bytes sub (size_t offset, size_t count) const noexcept
        {
            return has (offset, count) ? Bytes { data + offset, count } : Bytes {};
        }
    };

    /** The chunks inside a LIST body (after its form type), by their four-character IDs. */
    std::map<std::string, Bytes> chunksOf (const Bytes& list)
    {
        std::map<std::string, Bytes> chunks;
        for (size_t offset = 4; list.has (offset, 8);)
        {
            const auto size = (size_t) list.u32 (offset + 4);
            chunks[std::string ((const char*) list.data + offset, 4)] = list.sub (offset + 8, size);
            // RIFF chunks are padded to an even length, and the size field leaves the pad out: a
            // chunk of 5 bytes moves the offset by 8 + 5 + 1 = 14. Without the pad, later IDs
            // would be read one byte off.
            offset += 8 + size + (size & 1);
        }
        return chunks;
    }

    // One record of shdr. The four positions count sample frames from the start of the smpl chunk,
    // not from the start of this sample.
    struct Header
    {
        juce::String name;
        juce::uint32 start = 0, end = 0, loopStart = 0, loopEnd = 0, rate = 0;
        int originalPitch = 0, correction = 0, link = 0, type = 0;
    };

    /** For each of the melodic presets' zones, the instruments it plays. */
    std::vector<int>
        melodicInstruments (const Bytes& phdr, const Bytes& pbag, const Bytes& pgen, std::set<int>& drumInstruments)
    {
        std::vector<int> melodic;
        const size_t presets = phdr.size / 38;
        // The last record is a terminator that serves to give the end of the preset before it, so
        // it isn't walked as a preset.
        for (size_t p = 0; p + 1 < presets; ++p)
        {
            const bool drums = phdr.u16 (p * 38 + 22) == 128;
            const int bagBegin = phdr.u16 (p * 38 + 24), bagEnd = phdr.u16 ((p + 1) * 38 + 24);
            for (int bag = bagBegin; bag < bagEnd; ++bag)
            {
                // A zone's generators end where the next zone's begin, so the end is read from the
                // following 4-byte record.
                const int genBegin = pbag.u16 ((size_t) bag * 4), genEnd = pbag.u16 ((size_t) bag * 4 + 4);
                for (int gen = genBegin; gen < genEnd; ++gen)
                {
                    if (pgen.u16 ((size_t) gen * 4) != 41)
                        continue;
                    // An instrument can be used by several presets and so appear in melodic more
                    // than once. The repeats do no harm, as what the walk finds goes into sets.
                    const int instrument = pgen.u16 ((size_t) gen * 4 + 2);
                    if (drums)
                        drumInstruments.insert (instrument);
                    else
                        melodic.push_back (instrument);
                }
            }
        }
        return melodic;
    }
} // namespace

bool read (const juce::File& file, Font& font)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        return false;

    // A view and not a copy; the chunks cut from it all point into block.
    const Bytes whole { static_cast<const juce::uint8*> (block.getData()), block.getSize() };
    if (! whole.tag (0, "RIFF") || ! whole.tag (8, "sfbk"))
        return false;

    std::map<std::string, Bytes> lists;
    for (size_t offset = 12; whole.has (offset, 12);)
    {
        const auto size = (size_t) whole.u32 (offset + 4);
        // The kept range begins at the form type, which is why chunksOf starts reading at offset
        // 4.
        if (whole.tag (offset, "LIST"))
            lists[std::string ((const char*) whole.data + offset + 8, 4)] = whole.sub (offset + 8, size);
        offset += 8 + size + (size & 1);
    }

    // A missing list is created here as an empty Bytes, which yields no chunks, so the checks
    // below return false for it.
    const auto sdta = chunksOf (lists["sdta"]);
    auto pdta = chunksOf (lists["pdta"]);
    const auto smpl = sdta.find ("smpl");
    for (const char* name : { "phdr", "pbag", "pgen", "inst", "ibag", "igen", "shdr" })
        if (pdta[name].data == nullptr)
            return false;
    if (smpl == sdta.end() || smpl->second.data == nullptr)
        return false;

    std::vector<Header> headers;
    const auto& shdr = pdta["shdr"];
    for (size_t h = 0; h + 1 < shdr.size / 46; ++h)
    {
        const size_t o = h * 46;
        Header header;
        const auto* name = (const char*) shdr.data + o;
        // A name may fill all 20 bytes with no closing zero, so its length is limited here.
        header.name = juce::String (std::string (name, ::strnlen (name, 20))).trimEnd();
        header.start = shdr.u32 (o + 20);
        header.end = shdr.u32 (o + 24);
        header.loopStart = shdr.u32 (o + 28);
        header.loopEnd = shdr.u32 (o + 32);
        header.rate = shdr.u32 (o + 36);
        // Read directly without a range check: the loop's condition keeps the whole 46-byte record
        // inside shdr.
        header.originalPitch = shdr.data[o + 40];
        header.correction = (int) (juce::int8) shdr.data[o + 41];
        header.link = shdr.u16 (o + 42);
        header.type = shdr.u16 (o + 44);
        headers.push_back (header);
    }

    // Which samples the melodic presets reach, and with which root keys their zones play them.
    std::set<int> drumInstruments;
    const auto melodic = melodicInstruments (pdta["phdr"], pdta["pbag"], pdta["pgen"], drumInstruments);
    const auto &inst = pdta["inst"], &ibag = pdta["ibag"], &igen = pdta["igen"];
    // A zone plays its sample with the root key it names (or the sample's own) and its tuning
    // generators; in a font that is in tune, the sample's pitch is that root less the tuning.
    std::map<int, std::set<int>> truths; // sample -> root in cents, one per zone that plays it
    std::set<int> melodicSamples, drumSamples;
    auto walkInstrument = [&] (int instrument, bool drums)
    {
        // The next record is needed for the end of the zones, so the closing record and any index
        // beyond it are turned away.
        if ((size_t) (instrument + 1) >= inst.size / 22)
            return;
        const int bagBegin = inst.u16 ((size_t) instrument * 22 + 20),
                  bagEnd = inst.u16 ((size_t) (instrument + 1) * 22 + 20);
        int globalRoot = -1, globalCoarse = 0, globalFine = 0;
        for (int bag = bagBegin; bag < bagEnd; ++bag)
        {
            // A zone starts from the global values and overrides those that it names itself. A
            // root of -1 means that none was named.
            int sample = -1, root = globalRoot, coarse = globalCoarse, fine = globalFine;
            const int genBegin = ibag.u16 ((size_t) bag * 4), genEnd = ibag.u16 ((size_t) bag * 4 + 4);
            for (int gen = genBegin; gen < genEnd; ++gen)
            {
                // The amount is signed because tuning can go down; the sample index is read again
                // as unsigned.
                const int oper = igen.u16 ((size_t) gen * 4), amount = igen.s16 ((size_t) gen * 4 + 2);
                if (oper == 53)
                    sample = igen.u16 ((size_t) gen * 4 + 2);
                else if (oper == 58)
                    root = amount;
                else if (oper == 51)
                    coarse = amount;
                else if (oper == 52)
                    fine = amount;
            }
            // A first zone without a sample sets the defaults for the zones after it. It plays
            // nothing, so the check below then skips it.
            if (sample < 0 && bag == bagBegin)
            {
                globalRoot = root;
                globalCoarse = coarse;
                globalFine = fine;
            }
            if (sample < 0 || sample >= (int) headers.size())
                continue;
            (drums ? drumSamples : melodicSamples).insert (sample);
            if (! drums)
            {
                const auto& header = headers[(size_t) sample];
                // A root outside 0 to 127 falls back on the sample's own pitch. If that is above
                // 127 too, no root is recorded, and the sample can end up counted as unpitched.
                const int key = root >= 0 && root <= 127 ? root : header.originalPitch;
                // For key 60, correction -5, no coarse tuning and fine 3 this gives 6000 + 5 - 3 =
                // 6002 cents.
                if (key <= 127)
                    truths[sample].insert (key * 100 - header.correction - coarse * 100 - fine);
            }
        }
    };
    for (int instrument : melodic)
        walkInstrument (instrument, false);
    for (int instrument : drumInstruments)
        walkInstrument (instrument, true);

    const auto& data = smpl->second;
    const size_t frames = data.size / 2;
    // out must have room for end - start values, and the caller must have checked end against
    // frames. 16-bit values map to -1.0 up to just below 1.0.
    auto readChannel = [&] (const Header& header, float* out)
    {
        for (juce::uint32 i = header.start; i < header.end; ++i)
            out[i - header.start] = (float) data.s16 ((size_t) i * 2) / 32768.0f;
    };

    Font result;
    std::set<int> folded;
    for (int s = 0; s < (int) headers.size(); ++s)
    {
        // Samples that drum presets also use are kept as long as a melodic one reaches them. Those
        // that no preset reaches are passed over without being counted.
        if (melodicSamples.count (s) == 0)
        {
            result.skippedDrums += drumSamples.count (s) > 0 ? 1 : 0;
            continue;
        }
        if (folded.count (s) > 0)
            continue;

        const auto& header = headers[(size_t) s];
        if (header.end <= header.start || header.end > frames || header.rate == 0 || (header.type & 0x8000) != 0)
            continue;
        const auto truth = truths.find (s);
        if (truth == truths.end() || truth->second.empty())
        {
            ++result.skippedUnpitched;
            continue;
        }
        // The set is sorted, so its last less its first is the full spread. Roots of 6000 and 6010
        // still agree; 6000 and 6011 don't.
        if (*truth->second.rbegin() - *truth->second.begin() > 10)
        {
            ++result.skippedAmbiguous;
            continue;
        }

        // A left half with a right half of the same length reads as one stereo sample.
        const Header* right = nullptr;
        if ((header.type & 4) != 0 && header.link < (int) headers.size())
        {
            const auto& other = headers[(size_t) header.link];
            // If the lengths differ, right stays null and this half is read as a mono sample.
            if (other.end - other.start == header.end - header.start && other.end <= frames)
            {
                right = &other;
                // Keeps the loop from reading the right half again when it comes later in the
                // list. One that comes earlier is passed over by its type and link below.
                folded.insert (header.link);
            }
        }
        else if ((header.type & 2) != 0 && header.link < (int) headers.size()
                 && (headers[(size_t) header.link].type & 4) != 0)
            continue; // its left half reads it

        Sample sample;
        sample.name = header.name;
        sample.sampleRate = header.rate;
        // The lowest of the roots, at most 10 cents from the others, turned from cents into
        // semitones: 6002 becomes 60.02.
        sample.rootMidi = *truth->second.begin() / 100.0;
        sample.audio.setSize (right != nullptr ? 2 : 1, (int) (header.end - header.start));
        readChannel (header, sample.audio.getWritePointer (0));
        if (right != nullptr)
            readChannel (*right, sample.audio.getWritePointer (1));
        // The loop is accepted only if it isn't empty and lies within the sample. Its ends then
        // become relative to the sample's first frame, to match the audio copied above.
        if (header.loopEnd > header.loopStart && header.loopStart >= header.start && header.loopEnd <= header.end)
        {
            sample.loopStart = (int) (header.loopStart - header.start);
            sample.loopEnd = (int) (header.loopEnd - header.start);
        }
        result.samples.push_back (std::move (sample));
    }

    // The caller's font is replaced only here, so a read that returns false leaves it as it was.
    font = std::move (result);
    return true;
}
} // namespace soundfont
