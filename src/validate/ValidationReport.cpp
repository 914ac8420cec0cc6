// Plain lines on standard output, one verdict per check, so a CI log reads like the run itself.
#include "ValidationReport.h"

#include <iostream>

ValidationReport::ValidationReport (juce::String reproduceCommandPrefix) : reproducePrefix (std::move (reproduceCommandPrefix)) {}

void ValidationReport::begin (const juce::String& checkName)
{
    currentCheck = checkName;
    failuresInCheck = 0;
    notObservedInCheck.clear();
    checkStartedMs = juce::Time::getMillisecondCounterHiRes();
    std::cout << "[ RUN  ] " << checkName << std::endl;
}

void ValidationReport::fail (const juce::String& what)
{
    if (failuresInCheck < printedFailuresPerCheck)
        std::cout << "  FAILED: " << what << std::endl;
    else if (failuresInCheck == printedFailuresPerCheck)
        std::cout << "  (further failures of this check not shown)" << std::endl;

    ++failuresInCheck;
}

void ValidationReport::note (const juce::String& text)
{
    std::cout << "  " << text << std::endl;
}

void ValidationReport::notObserved (const juce::String& what)
{
    notObservedInCheck.addIfNotAlreadyThere (what);
    notObservedInRun.addIfNotAlreadyThere (what);
}

void ValidationReport::end()
{
    if (! notObservedInCheck.isEmpty())
    {
        ++checksMissingObservations;
        std::cout << "  NOT OBSERVED on this platform: " << notObservedInCheck.joinIntoString ("; ") << std::endl;
    }

    // Timed like a test runner's lines: sanitizer builds run some checks many times slower than others.
    const auto took = " (" + juce::String (juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - checkStartedMs)) + " ms)";

    if (failuresInCheck == 0)
    {
        ++passedChecks;
        std::cout << "[  OK  ] " << currentCheck << took << std::endl;
        return;
    }

    ++failedChecks;
    std::cout << "[ FAIL ] " << currentCheck << " (" << failuresInCheck << " failures)" << took << "\n"
              << "  reproduce: " << reproducePrefix << " --check " << currentCheck << std::endl;
}
