/*
 * Decorates the panel's background and keeps the result as an image. setNeonBackdrop() installs a
 * callback that Editor::paint() calls with the whole editor area; the callback runs renderNeon()
 * when the cached image is absent or of another size, and otherwise just draws it. renderNeon()
 * layers translucent fills back to front, with Bundle turning a few numbers into strand curves, so
 * the order of its calls decides what covers what.
 */
#include "house/Editor.h"

// The neon backdrop: glows, two bundles of wavy strands and a dark pool behind the logo,
// rendered once per size at twice the resolution and then only drawn from the cache.
namespace vx
{
namespace
{
const juce::Colour kViolet { 0xFFB45CFF };
constexpr float kIntensity = 0.55f;

// Fills all of r, but only the disc of the given radius shows, as the gradient stays at alpha 0
// beyond it. The centre may lie outside r, so that a glow spills in from an edge.
void glow (juce::Graphics& g, juce::Rectangle<float> r, float cx, float cy, float radius, juce::Colour c, float strength)
{
    juce::ColourGradient gradient (c.withAlpha (strength), cx, cy, c.withAlpha (0.0f), cx + radius, cy, true);
    gradient.addColour (0.5, c.withAlpha (0.3f * strength));
    g.setGradientFill (gradient);
    g.fillRect (r);
}

struct Bundle
{
    juce::Point<float> a, z;
    float amplitude, cycles, phase, spread, strength;

    // Point of a strand at u from 0 to 1 along the line a to z, pushed sideways along the normal.
    // With spread 34, strand 0 starts from offset -17 and strand 5 from 17.
    juce::Point<float> at (int strand, float u) const
    {
        const auto d = z - a;
        const float length = juce::jmax (d.getDistanceFromOrigin(), 1.0f);
        const juce::Point<float> normal (-d.y / length, d.x / length);
        const float t = (float) strand / 5.0f;
        const float offset = (t - 0.5f) * spread;
        // The envelope is 0 at both ends, so the strands meet at a and z. The clamp matters at u =
        // 1, where the float sine can land just below 0 and a negative base with exponent 1.3
        // gives NaN.
        const float envelope = std::pow (juce::jmax (std::sin (juce::MathConstants<float>::pi * u), 0.0f), 1.3f);
        const float lateral = offset * envelope * (1.0f + 0.35f * std::sin (5.0f * u + 2.0f * t))
                              + amplitude * envelope * std::sin (juce::MathConstants<float>::twoPi * cycles * u + phase + 0.9f * t);
        return a + d * u + normal * lateral;
    }

    juce::Path strandPath (int strand, int steps) const
    {
        juce::Path p;
        p.startNewSubPath (at (strand, 0.0f));

        for (int i = 1; i <= steps; ++i)
            p.lineTo (at (strand, (float) i / (float) steps));

        return p;
    }

    juce::ColourGradient strandGradient (bool bright, float alphaScale) const
    {
        const float k = strength * alphaScale;
        juce::ColourGradient gradient (kCyan.withAlpha ((bright ? 0.9f : 0.45f) * k), a, kViolet.withAlpha ((bright ? 1.0f : 0.6f) * k), z, false);
        gradient.addColour (0.45, kViolet.interpolatedWith (kCyan, 0.35f).withAlpha ((bright ? 1.0f : 0.5f) * k));
        return gradient;
    }

    void draw (juce::Graphics& g) const
    {
        for (int first = 0; first < 6; first += 2)
        {
            juce::Path ribbon;
            ribbon.startNewSubPath (at (first, 0.0f));

            for (int i = 1; i <= 120; ++i)
                ribbon.lineTo (at (first, (float) i / 120.0f));

            // Back along the neighbouring strand, so that the two curves enclose a ribbon; strands
            // 0-1, 2-3 and 4-5 pair up.
            for (int i = 120; i >= 0; --i)
                ribbon.lineTo (at (first + 1, (float) i / 120.0f));

            ribbon.closeSubPath();
            g.setGradientFill (juce::ColourGradient (kCyan.withAlpha (0.1f * strength), a, kViolet.withAlpha (0.16f * strength), z, false));
            g.fillPath (ribbon);
        }

        for (int j = 0; j < 6; ++j)
        {
            const bool bright = j == 0 || j == 3;
            const auto path = strandPath (j, 160);

            if (bright)
            {
                // The halo is the bright gradient at 16 % of its alpha, stroked wide before the
                // thin line so that the line stays on top. At strength 0.4675 the violet end drops
                // from alpha 119 to 19.
                auto halo = strandGradient (true, 1.0f);

                for (int i = 0; i < halo.getNumColours(); ++i)
                {
                    const auto c = halo.getColour (i);
                    halo.setColour (i, c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * 0.16f))));
                }

                g.setGradientFill (halo);
                g.strokePath (path, juce::PathStrokeType (5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
            }

            g.setGradientFill (strandGradient (bright, 1.0f));
            g.strokePath (path, juce::PathStrokeType (bright ? 1.3f : 0.7f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
    }
};

void renderNeon (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = area.toFloat();
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const float right = r.getRight(), bottom = r.getBottom();
    const float v = kIntensity;

    glow (g, r, x - 40.0f, bottom - 125.0f, 200.0f, kCyan, 0.18f * v);
    glow (g, r, x + 30.0f, bottom - 35.0f, 230.0f, kViolet, 0.32f * v);
    glow (g, r, right - 90.0f, y - 40.0f, 250.0f, kViolet, 0.24f * v);
    glow (g, r, right - 300.0f, y - 60.0f, 200.0f, kCyan, 0.08f * v);

    // The cast picks the 8-bit overload of withAlpha; a plain 0 would be ambiguous with the float
    // one. The fade comes before the bundles, so it does not dim them.
    g.setGradientFill (juce::ColourGradient (kBg.withAlpha ((juce::uint8) 0), 0.0f, bottom - 44.0f, kBg, 0.0f, bottom - 2.0f, false));
    g.fillRect (x, bottom - 44.0f, w, 44.0f);

    Bundle { { x - 50.0f, bottom - 90.0f }, { x + 186.0f, bottom - 14.0f }, 10.0f, 0.62f, 2.5f, 34.0f, 0.85f * v }.draw (g);
    Bundle { { right - 330.0f, y + 34.0f }, { right + 40.0f, y + 2.0f }, 11.0f, 1.0f, 0.3f, 16.0f, 0.8f * v }.draw (g);

    // Drawn last, so that it also dims the glows and strands beneath it: about 92 % background at
    // the centre, 80 % at 0.62 of the 135-pixel radius, nothing at the rim.
    juce::ColourGradient pool (kBg.withAlpha ((juce::uint8) 0xEB), x + 95.0f, y + h / 2.0f,
                               kBg.withAlpha ((juce::uint8) 0), x + 230.0f, y + h / 2.0f, true);
    pool.addColour (0.62, kBg.withAlpha ((juce::uint8) 0xCC));
    g.setGradientFill (pool);
    g.fillRect (r);
}
} // namespace

void Editor::setNeonBackdrop()
{
    backdropCache = {};
    backdrop = [this] (juce::Graphics& g, juce::Rectangle<int> r)
    {
        if (! backdropCache.isValid() || backdropCache.getWidth() != 2 * r.getWidth() || backdropCache.getHeight() != 2 * r.getHeight())
        {
            backdropCache = juce::Image (juce::Image::ARGB, juce::jmax (1, 2 * r.getWidth()), juce::jmax (1, 2 * r.getHeight()), true);
            juce::Graphics cache (backdropCache);
            // Moves the area's corner to the origin, then doubles: with r at (10, 20), the point
            // (15, 20) lands on pixel (10, 0).
            cache.addTransform (juce::AffineTransform::translation ((float) -r.getX(), (float) -r.getY()).scaled (2.0f));
            renderNeon (cache, r);
        }

        g.drawImage (backdropCache, r.toFloat());
    };
    repaint();
}
} // namespace vx
