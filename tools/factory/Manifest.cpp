/*
 * Stores the manifest entries as JSON under a single "presets" array and reads them back. The
 * writer in PresetWriter.cpp and the check in LibraryCheck.cpp meet only through this file, so a
 * property name changed in one function must change in the other.
 */
#include "Manifest.h"

namespace factory
{
bool writeManifest (const juce::File& file, const juce::Array<ManifestEntry>& entries)
{
    juce::Array<juce::var> list;
    for (const auto& entry : entries)
    {
        // The var made at the end of the loop body takes over this reference-counted object, so
        // nothing deletes it by hand.
        auto* object = new juce::DynamicObject();
        object->setProperty ("file", entry.file);
        object->setProperty ("name", entry.name);
        object->setProperty ("folder", entry.folder);
        object->setProperty ("sampleName", entry.sampleName);
        object->setProperty ("skin", entry.skin);
        object->setProperty ("samplePitch", entry.samplePitch);
        object->setProperty ("sampleHz", entry.sampleHz);
        object->setProperty ("sampleSeconds", entry.sampleSeconds);
        object->setProperty ("tune", entry.tune);
        object->setProperty ("note", entry.note);
        object->setProperty ("intendedHz", entry.intendedHz);
        list.add (juce::var (object));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("presets", list);
    return file.replaceWithText (juce::JSON::toString (juce::var (root)) + "\n");
}

bool readManifest (const juce::File& file, juce::Array<ManifestEntry>& entries)
{
    const auto parsed = juce::JSON::parse (file);
    // A file that is absent, is not JSON or has no such array ends up as null here. The array
    // belongs to parsed, which must outlive list.
    const auto* list = parsed.getProperty ("presets", {}).getArray();
    if (list == nullptr)
        return false;

    // Reached only once the array is found, so a failed read leaves the caller's entries as they
    // were.
    entries.clear();
    for (const auto& item : *list)
    {
        ManifestEntry entry;
        entry.file = item.getProperty ("file", {}).toString();
        entry.name = item.getProperty ("name", {}).toString();
        entry.folder = item.getProperty ("folder", {}).toString();
        entry.sampleName = item.getProperty ("sampleName", {}).toString();
        entry.skin = item.getProperty ("skin", {}).toString();
        entry.samplePitch = (int) item.getProperty ("samplePitch", 0);
        entry.sampleHz = (double) item.getProperty ("sampleHz", 0.0);
        entry.sampleSeconds = (double) item.getProperty ("sampleSeconds", 0.0);
        entry.tune = (float) (double) item.getProperty ("tune", 0.0);
        entry.note = (int) item.getProperty ("note", 0);
        // Absent properties fall back to defaults; an intendedHz of 0 then makes the pitch check
        // fail.
        entry.intendedHz = (double) item.getProperty ("intendedHz", 0.0);
        entries.add (entry);
    }
    return true;
}
} // namespace factory
