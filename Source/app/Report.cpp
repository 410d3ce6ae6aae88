/*
 * Writes the plosives found in a set of files as CSV or JSON, and words the one-line summary of a
 * single file. writeReport() builds the whole text in memory and then goes through a temporary
 * file, so a report already there survives when the new text cannot be written. An error comes
 * back as a message, success as an empty string.
 */
#include "Report.h"

namespace app
{
namespace
{
juce::String seconds (double s) { return juce::String (s, 4); }
juce::String decibels (float db) { return juce::String (db, 2); }

juce::String csvField (const juce::String& s)
{
    // Quotes inside a quoted field are doubled: a "b".wav becomes "a ""b"".wav".
    return s.containsAnyOf (",\"\n") ? "\"" + s.replace ("\"", "\"\"") + "\"" : s;
}

// A file without plosives leaves no row here, while asJson() still lists it with an empty array.
juce::String asCsv (const std::vector<FileReport>& files)
{
    juce::String text = "file,start_s,end_s,max_cut_db\n";

    for (const auto& f : files)
        for (const auto& b : f.result.bursts)
            text << csvField (f.file) << "," << seconds (b.start) << "," << seconds (b.end) << "," << decibels (b.maxCutDb) << "\n";

    return text;
}

juce::String asJson (const std::vector<FileReport>& files)
{
    juce::Array<juce::var> list;

    for (const auto& f : files)
    {
        juce::Array<juce::var> plosives;

        for (const auto& b : f.result.bursts)
        {
            // The var made from this pointer below holds a counted reference and frees the object,
            // so it must not be deleted here.
            auto* row = new juce::DynamicObject();
            // Rounded to four decimals as in the CSV: 1.23456 becomes 12346, then 1.2346.
            row->setProperty ("start_s", juce::roundToInt (b.start * 10000.0) / 10000.0);
            row->setProperty ("end_s", juce::roundToInt (b.end * 10000.0) / 10000.0);
            row->setProperty ("max_cut_db", juce::roundToInt (b.maxCutDb * 100.0f) / 100.0);
            plosives.add (juce::var (row));
        }

        auto* file = new juce::DynamicObject();
        file->setProperty ("file", f.file);
        file->setProperty ("duration_s", f.result.seconds);
        file->setProperty ("sample_rate", f.result.sampleRate);
        file->setProperty ("channels", f.result.channels);
        file->setProperty ("largest_cut_db", juce::roundToInt (f.result.largestCutDb * 100.0f) / 100.0);
        file->setProperty ("plosives", plosives);
        list.add (juce::var (file));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("files", list);
    return juce::JSON::toString (juce::var (root)) + "\n";
}
} // namespace

juce::String writeReport (const juce::File& report, const std::vector<FileReport>& files)
{
    const auto text = report.hasFileExtension ("json") ? asJson (files) : asCsv (files);
    report.getParentDirectory().createDirectory();
    juce::TemporaryFile temp (report);

    if (! temp.getFile().replaceWithText (text) || ! temp.overwriteTargetFileWithTemporary())
        return "cannot write the report " + report.getFullPathName();

    return {};
}

juce::String summaryLine (const juce::String& file, const RenderResult& r, const juce::File& output)
{
    return file + ": " + juce::String (r.seconds, 2) + " s, " + juce::String ((int) r.bursts.size())
           + (r.bursts.size() == 1 ? " plosive" : " plosives") + ", largest cut " + juce::String (r.largestCutDb, 1)
           + " dB -> " + output.getFullPathName();
}
} // namespace app
