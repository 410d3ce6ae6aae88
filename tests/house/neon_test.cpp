/*
 * Checks that the VX_NEON environment variable switches the panel's backdrop on, and that the
 * backdrop is rendered into a cached image once per panel size. Each test sets the variable before
 * it makes the panel, because the backdrop is expected to exist or not as soon as makePanel
 * returns. The cache is filled by painting, which the tests force with createComponentSnapshot.
 */
#include "PanelFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace panelfixture;

/** Sets or clears VX_NEON for one scope. */
struct NeonVariable
{
    // A null value removes the variable, which differs from setting it to a string with no
    // characters.
    explicit NeonVariable (const char* value)
    {
        if (value != nullptr)
            setenv ("VX_NEON", value, 1);
        else
            unsetenv ("VX_NEON");
    }

    // This clears the variable instead of restoring an earlier value, so scopes must not be
    // nested.
    ~NeonVariable() { unsetenv ("VX_NEON"); }
};

// Copies of a juce::Image share their pixel data, so equal pointers mean the same rendering. The
// pointer is for comparison only and keeps nothing alive.
const void* pixelsOf (const juce::Image& image)
{
    return image.isValid() ? image.getPixelData() : nullptr;
}
} // namespace

TEST (Neon, OffWithoutTheVariable)
{
    const NeonVariable unset (nullptr);
    Processor p;
    const auto panel = makePanel (p, p.apvts, { "sens", "amount" });
    EXPECT_FALSE ((bool) panel->backdrop);

    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_EQ (image.getPixelAt (20, panel->getHeight() - 10), vx::kBg);
    EXPECT_FALSE (panel->backdropCache.isValid());
}

TEST (Neon, OnEvenWhenTheVariableIsEmpty)
{
    const NeonVariable empty ("");
    Processor p;
    const auto panel = makePanel (p, p.apvts, { "sens", "amount", "gain", "level", "mix" });
    ASSERT_TRUE ((bool) panel->backdrop);

    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    // The cache holds twice the panel's size in each direction although the snapshot is taken at
    // scale 1: a 676 by 308 panel gives 1352 by 616.
    EXPECT_EQ (panel->backdropCache.getWidth(), 2 * panel->getWidth());
    EXPECT_EQ (panel->backdropCache.getHeight(), 2 * panel->getHeight());
    EXPECT_EQ (panel->backdropCache.getFormat(), juce::Image::ARGB);

    // The glows tint the plain background somewhere on the right half of the panel.
    bool tinted = false;

    for (int x = panel->getWidth() / 2; x < panel->getWidth() && ! tinted; x += 7)
        for (int y = 0; y < 40 && ! tinted; y += 3)
            tinted = image.getPixelAt (x, y) != vx::kBg;

    EXPECT_TRUE (tinted);
}

TEST (Neon, RendersOncePerSize)
{
    const NeonVariable on ("1");
    Processor p;
    const auto panel = makePanel (p, p.apvts, { "sens", "amount" });

    panel->createComponentSnapshot (panel->getLocalBounds());
    const auto* first = pixelsOf (panel->backdropCache);
    // Without this check, two missing caches would compare equal below and pass as reuse.
    ASSERT_NE (first, nullptr);

    panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_EQ (pixelsOf (panel->backdropCache), first); // same size: drawn from the cache

    panel->setSize (600, 300);
    panel->createComponentSnapshot (panel->getLocalBounds());
    const auto* second = pixelsOf (panel->backdropCache);
    EXPECT_NE (second, first);
    EXPECT_EQ (panel->backdropCache.getWidth(), 1200);
    EXPECT_EQ (panel->backdropCache.getHeight(), 600);

    // The cache made after the resize must be reused as well.
    panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_EQ (pixelsOf (panel->backdropCache), second);
}
