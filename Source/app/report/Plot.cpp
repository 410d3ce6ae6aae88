// The plot of a whole file in the activity screen's style, written as a PNG.
#include "app/report/Plot.h"
#include "ActivityColumn.h"
#include "app/files/WriteThrough.h"
#include "house/Palette.h"

#include <functional>

namespace app
{
namespace
{
constexpr int kHeight = 338;
constexpr int kMargin = 40;
constexpr int kBelowGraph = 54; // markers, the time axis and the legend
constexpr int kMaxWidth = 8000;
constexpr float kLabelOffset = 7.0f; // from the marker to the label's text
constexpr float kLabelGap = 6.0f;

juce::Font labelFont() { return vx::font (10.0f, true); }

float textWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}

/** A plosive's marker under the graph: filled where a voice was around it, hollow where none was. */
void paintMarker (juce::Graphics& g, float x, float top, bool voiced)
{
    juce::Path marker;
    marker.addTriangle (x - 5.0f, top + 8.0f, x + 5.0f, top + 8.0f, x, top);

    if (voiced)
        g.fillPath (marker);
    else
        g.strokePath (marker, juce::PathStrokeType (1.2f));
}

/** The two markers and what they mean, on one line ending at `right`. */
void paintLegend (juce::Graphics& g, float right, float top)
{
    g.setFont (labelFont());
    struct Entry { bool voiced; const char* text; juce::Colour colour; };

    for (const auto& e : { Entry { false, "NO VOICE AROUND IT", vx::kCream }, Entry { true, "PLOSIVE", vx::kOrange } })
    {
        const float width = textWidth (labelFont(), e.text);
        right -= width;
        g.setColour (e.colour);
        g.drawText (e.text, juce::Rectangle<float> (right, top, width + 1.0f, 12.0f), juce::Justification::centredLeft, false);
        paintMarker (g, right - 10.0f, top + 2.0f, e.voiced);
        right -= 30.0f;
    }
}

/** The largest value of `values` over the steps that fall into pixel column `x`. */
float peakFor (const std::vector<float>& values, int x, int columns)
{
    const auto n = values.size();
    const auto from = (size_t) ((double) x * (double) n / columns);
    const auto to = juce::jmax (from + 1, (size_t) ((double) (x + 1) * (double) n / columns));
    float peak = 0.0f;

    for (auto i = from; i < juce::jmin (to, n); ++i)
        peak = juce::jmax (peak, values[i]);

    return peak;
}
} // namespace

int plotWidth (double seconds)
{
    return juce::jlimit (800, kMaxWidth - 2 * kMargin, juce::roundToInt (seconds * 150.0)) + 2 * kMargin;
}

double tickSeconds (double pixelsPerSecond)
{
    for (const double every : { 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0 })
        if (every * pixelsPerSecond >= 70.0)
            return every;

    return 3600.0;
}

float labelSpan (const juce::String& text)
{
    return kLabelOffset + textWidth (labelFont(), text) + kLabelGap;
}

std::vector<ChannelLabel> channelLabels (const std::vector<Burst>& bursts, const std::function<float (double)>& xOf)
{
    std::vector<ChannelLabel> labels;
    juce::Array<int> channels;

    // The text of the label being gathered, its channels in order.
    const auto textOf = [&channels]
    {
        auto sorted = channels;
        sorted.sort();
        juce::StringArray names;

        for (const int ch : sorted)
            names.add (juce::String (ch));

        return "CH " + names.joinIntoString (" ");
    };

    for (const auto& b : bursts)
    {
        if (b.channel <= 0)
            continue;

        const float x = xOf (b.start);

        if (labels.empty() || x - labels.back().x >= labelSpan (textOf()))
        {
            if (! labels.empty())
                labels.back().text = textOf();

            channels.clear();
            labels.push_back ({ x, {} });
        }

        channels.addIfNotAlreadyThere (b.channel);
    }

    if (! labels.empty())
        labels.back().text = textOf();

    return labels;
}

namespace
{
/** The whole plot: the activity columns, the plosives' markers and channels, the time axis
    and the title line. */
juce::Image paintPlot (const juce::String& title, const RenderResult& r)
{
    const int width = plotWidth (r.seconds);
    const int columns = width - 2 * kMargin;
    juce::Image image (juce::Image::RGB, width, kHeight, true);
    juce::Graphics g (image);
    g.fillAll (vx::kBg);

    const juce::Rectangle<float> graph ((float) kMargin, 44.0f, (float) columns, (float) (kHeight - 44 - kBelowGraph));
    g.setColour (vx::kPanel);
    g.fillRoundedRectangle (graph.expanded (12.0f, 8.0f), 10.0f);

    for (int x = 0; x < columns; ++x)
        activity::paintColumn (g, graph, graph.getX() + (float) x, 1.0f, peakFor (r.trace.level, x, columns),
                               peakFor (r.trace.low, x, columns), peakFor (r.trace.cutDb, x, columns));

    // Found plosives: a marker line and a triangle under the graph at each start.
    const auto xFor = [&] (double t) { return graph.getX() + (float) (t / juce::jmax (r.seconds, 1.0e-9)) * graph.getWidth(); };

    // One without a voice around it (on room tone or rumble) is drawn in cream and hollow.
    for (const auto& b : r.bursts)
    {
        const float x0 = xFor (b.start), x1 = juce::jmax (xFor (b.end), x0 + 1.0f);
        const auto colour = b.voiced ? vx::kOrange : vx::kCream;
        g.setColour (colour.withAlpha ((juce::uint8) (b.voiced ? 0x40 : 0x28)));
        g.fillRect (x0, graph.getY(), x1 - x0, graph.getHeight());
        g.setColour (colour);
        paintMarker (g, x0, graph.getBottom() + 6.0f, b.voiced);
    }

    if (! r.bursts.empty())
        paintLegend (g, graph.getRight(), (float) kHeight - 16.0f);

    // A poly file's plosive is found on one channel: its number goes beside the marker, and
    // plosives on several channels at once share one label.
    g.setFont (labelFont());
    g.setColour (vx::kOrange);

    for (const auto& label : channelLabels (r.bursts, xFor))
        g.drawText (label.text, juce::Rectangle<float> (label.x + kLabelOffset, graph.getBottom() + 3.0f, labelSpan (label.text), 12.0f),
                    juce::Justification::centredLeft, false);

    // Time axis: ticks far enough apart for their labels, in minutes from a minute on.
    const double tickEvery = tickSeconds ((double) columns / juce::jmax (r.seconds, 1.0e-9));
    g.setFont (vx::font (11.0f));

    for (double t = 0.0; t <= r.seconds; t += tickEvery)
    {
        const float x = xFor (t);
        const auto text = tickEvery >= 60.0 ? juce::String ((int) (t / 60.0)) + " min" : juce::String ((int) t) + " s";
        g.setColour (vx::kCream.withAlpha ((juce::uint8) 0x80));
        g.fillRect (x, graph.getBottom() + 16.0f, 1.0f, 5.0f);
        g.drawText (text, juce::Rectangle<float> (x - 30.0f, graph.getBottom() + 20.0f, 60.0f, 14.0f), juce::Justification::centred, false);
    }

    g.setFont (vx::font (14.0f, true));
    g.setColour (vx::kCream);
    g.drawText (title, kMargin, 10, columns / 2, 22, juce::Justification::centredLeft, true);
    g.setColour (vx::kOrange);
    const int unvoiced = r.unvoicedCount();
    const auto withoutVoice = unvoiced > 0 ? " (" + juce::String (unvoiced) + " WITHOUT VOICE)" : juce::String();
    g.drawText (juce::String ((int) r.bursts.size()) + " FOUND" + withoutVoice + "   LARGEST CUT " + juce::String (r.largestCutDb, 1) + " dB",
                kMargin + columns / 2, 10, columns / 2, 22, juce::Justification::centredRight, true);

    return image;
}
} // namespace

juce::String writePlot (const juce::File& png, const juce::String& title, const RenderResult& r)
{
    const auto image = paintPlot (title, r);
    return writeWholeFile (png, "the plot", [&image] (juce::OutputStream& out)
    {
        return juce::PNGImageFormat().writeImageToStream (image, out);
    });
}
} // namespace app
