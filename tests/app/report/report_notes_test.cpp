// The notes the renderer gives from a file's result, decided by the result alone.
#include "app/report/Report.h"

#include <gtest/gtest.h>

// Plosives without a voice whose low band is too loud for room tone's level still get the note
// by their number: ten or more, at half a plosive a second or more; plosives with a voice
// around them are not counted.
TEST (ReportNotes, LoudPlosivesWithoutAVoiceGetTheNoteByTheirNumberAndRate)
{
    struct Case
    {
        int unvoiced;
        double seconds;
        bool noted;
    };

    const Case cases[] = { { 10, 20.0, true }, { 30, 40.0, true }, { 9, 18.0, false }, { 10, 20.5, false }, { 40, 100.0, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.unvoiced) + " in " + juce::String (c.seconds) + " s");
        app::RenderResult r;
        r.seconds = c.seconds;

        for (int i = 0; i < c.unvoiced; ++i)
            r.bursts.push_back ({ 0.4 * i, 0.4 * i + 0.05, -12.0f, 0, false, 0.1f }); // a low band at -20 dBFS

        for (int i = 0; i < 5; ++i)
            r.bursts.push_back ({ 0.4 * i + 0.2, 0.4 * i + 0.25, -9.0f, 0, true, 0.3f });

        ASSERT_GT (r.unvoicedLowDbfs(), -30.0f) << "the level alone would not call it room tone";
        const auto note = app::roomToneNote ("take.wav", r);
        EXPECT_EQ (note.isNotEmpty(), c.noted) << note;

        if (c.noted)
        {
            EXPECT_TRUE (note.startsWith ("take.wav: " + juce::String (c.unvoiced) + " of " + juce::String (c.unvoiced + 5) + " plosives"))
                << note;
        }
    }
}
