// One labelled chart (title, axes with ticks, grid, series, legend) drawn into a part of an image.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

class PlotPanel
{
public:
    struct Axis
    {
        juce::String label;
        double minimum = 0.0, maximum = 1.0;
        bool logarithmic = false;
        std::vector<double> ticks;
        std::function<juce::String (double)> tickText;
    };

    enum class Style { line, dashedLine, bars };

    struct Series
    {
        juce::String legend;
        juce::Colour colour;
        Style style = Style::line;
        std::vector<juce::Point<double>> points;
    };

    // The plug-in's own panel colours, so the pictures sit next to its artwork.
    static const juce::Colour panelColour, plotColour, gridColour, textColour, scaleColour;

    PlotPanel (juce::String title, Axis x, Axis y);

    void add (Series series) { series_.push_back (std::move (series)); }

    void draw (juce::Graphics& g, juce::Rectangle<float> area, const juce::Font& font) const;

    /** Tick values from first to last in steps of step. */
    static std::vector<double> ticksFrom (double first, double last, double step);
    /** 20, 50, 100, 200, 500, 1k, ... between low and high. */
    static std::vector<double> frequencyTicks (double low, double high);
    /** "20", "500", "2k", "20k". */
    static juce::String frequencyText (double hertz);

private:
    float toX (double value, juce::Rectangle<float> plot) const;
    float toY (double value, juce::Rectangle<float> plot) const;
    void drawSeries (juce::Graphics& g, const Series& series, int index, juce::Rectangle<float> plot) const;
    void drawLegend (juce::Graphics& g, juce::Rectangle<float> plot, const juce::Font& font) const;

    juce::String title;
    Axis xAxis, yAxis;
    std::vector<Series> series_;
};
