// Pixel comparisons for the editor tests.
#include "ImageComparison.h"

#include <cstdlib>

namespace ImageComparison
{
    namespace
    {
        // Calls visit with the two colours at the same offset in each area, row by row, so the
        // areas may lie at different places in their images. Nothing is clipped: both areas must
        // lie inside their images.
        template <typename Visitor>
        void visitPairs (const juce::Image& actual, juce::Rectangle<int> actualArea, const juce::Image& expected,
                         juce::Rectangle<int> expectedArea, Visitor&& visit)
        {
            // Checked in debug builds only. The loops use the size of the actual area, so an
            // expected area of another size would be read at the wrong extent.
            jassert (actualArea.getWidth() == expectedArea.getWidth());
            jassert (actualArea.getHeight() == expectedArea.getHeight());

            // Each image is mapped once for the whole loop, which is far cheaper than asking the
            // image for every pixel.
            const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);

            for (int y = 0; y < actualArea.getHeight(); ++y)
                for (int x = 0; x < actualArea.getWidth(); ++x)
                    visit (a.getPixelColour (actualArea.getX() + x, actualArea.getY() + y),
                           e.getPixelColour (expectedArea.getX() + x, expectedArea.getY() + y));
        }

        // Returns the largest channel difference and adds all four to sum, which it never resets.
        // For differences of 0, 3, 0 and 4 it returns 4 and adds 7.
        int channelDistance (juce::Colour a, juce::Colour b, int& sum)
        {
            // Compares premultiplied values, so two fully transparent pixels are equal whatever
            // colour they carry, and faint pixels count for less.
            const auto pa = a.getPixelARGB();
            const auto pb = b.getPixelARGB();
            const int diffs[] { std::abs ((int) pa.getAlpha() - (int) pb.getAlpha()),
                                std::abs ((int) pa.getRed() - (int) pb.getRed()),
                                std::abs ((int) pa.getGreen() - (int) pb.getGreen()),
                                std::abs ((int) pa.getBlue() - (int) pb.getBlue()) };
            int largest = 0;

            for (auto d : diffs)
            {
                sum += d;
                largest = juce::jmax (largest, d);
            }

            return largest;
        }
    }

    int maxChannelDifference (const juce::Image& actual, juce::Rectangle<int> actualArea,
                              const juce::Image& expected, juce::Rectangle<int> expectedArea)
    {
        // The sum is only needed to call channelDistance and is dropped. The result is 0 for
        // identical areas and for empty ones.
        int largest = 0, sum = 0;
        visitPairs (actual, actualArea, expected, expectedArea, [&] (juce::Colour a, juce::Colour e)
                    { largest = juce::jmax (largest, channelDistance (a, e, sum)); });
        return largest;
    }

    double meanChannelDifference (const juce::Image& actual, juce::Rectangle<int> actualArea,
                                  const juce::Image& expected, juce::Rectangle<int> expectedArea)
    {
        // A pixel adds at most 4 * 255 = 1020, so an int is certain to hold the total up to about
        // 2.1 million pixels.
        int sum = 0;
        visitPairs (actual, actualArea, expected, expectedArea,
                    [&] (juce::Colour a, juce::Colour e) { channelDistance (a, e, sum); });
        // Ten pixels that are each off by 4 in one channel give 40 / 40 = 1.0. The lower limit of
        // 1 avoids a division by zero, so an empty area gives 0.
        return (double) sum / (4.0 * juce::jmax (1, actualArea.getWidth() * actualArea.getHeight()));
    }

    // Even an alpha of 1 counts, so a faint smear is noticed. The area must lie inside the image.
    int countVisiblePixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += data.getPixelColour (x, y).getAlpha() > 0 ? 1 : 0;

        return count;
    }

    juce::Rectangle<int> visibleBounds (const juce::Image& image, juce::Rectangle<int> area)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        // Starts empty; the first visible pixel replaces it and each later one widens it. Pixels
        // at (3, 2) and (5, 7) give x 3, y 2, width 3 and height 6.
        juce::Rectangle<int> bounds;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (data.getPixelColour (x, y).getAlpha() > 0)
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                              : bounds.getUnion ({ x, y, 1, 1 });

        return bounds;
    }

    // The tolerance applies to the worst channel and not to the sum: differences of 3 and 4 pass
    // with a tolerance of 4.
    int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        int count = 0, unused = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += channelDistance (data.getPixelColour (x, y), colour, unused) <= tolerance ? 1 : 0;

        return count;
    }

    juce::Image composite (const juce::Image& background, const juce::Image& picture, juce::Point<int> position)
    {
        juce::Image result (juce::Image::ARGB, background.getWidth(), background.getHeight(), true);
        juce::Graphics g (result);
        // The black base makes the result opaque even where the background is transparent, and the
        // order of the two draws puts the picture on top. Parts of it beyond the background's
        // edges are cut off.
        g.fillAll (juce::Colours::black);
        g.drawImageAt (background, 0, 0);
        g.drawImageAt (picture, position.x, position.y);
        return result;
    }

    juce::Image halve (const juce::Image& image)
    {
        // Integer division drops the last column or row of an odd size, so every 2 x 2 block lies
        // fully inside the source: 5 x 5 becomes 2 x 2.
        const auto width = image.getWidth() / 2;
        const auto height = image.getHeight() / 2;
        // The ARGB format is required, because the loop writes each target pixel as a PixelARGB.
        juce::Image result (juce::Image::ARGB, width, height, true);
        const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData target (result, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                // One sum per channel, at most 1020. Adding 2 before dividing by 4 rounds to
                // nearest: 1 + 2 + 2 + 2 = 7 gives 2, and 1020 gives 255, which still fits a byte.
                int sums[4] {};

                for (auto [dx, dy] : { std::pair { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } })
                {
                    const auto p = source.getPixelColour (2 * x + dx, 2 * y + dy).getPixelARGB();
                    sums[0] += p.getAlpha();
                    sums[1] += p.getRed();
                    sums[2] += p.getGreen();
                    sums[3] += p.getBlue();
                }

                // Averaged as premultiplied values and stored as such, which is how a renderer filters.
                reinterpret_cast<juce::PixelARGB*> (target.getPixelPointer (x, y))
                    ->setARGB ((juce::uint8) ((sums[0] + 2) / 4), (juce::uint8) ((sums[1] + 2) / 4),
                               (juce::uint8) ((sums[2] + 2) / 4), (juce::uint8) ((sums[3] + 2) / 4));
            }
        }

        return result;
    }
}
