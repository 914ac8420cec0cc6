// JUCE's Linux message loop, run on a thread of the plug-in's own.
#include "PluginMessageThread.h"

PluginMessageThread::PluginMessageThread() : juce::Thread ("DirazozU2 message thread")
{
    start();
}

PluginMessageThread::~PluginMessageThread()
{
    stop();
}

void PluginMessageThread::start()
{
    if (isThreadRunning())
        return;

    becameMessageThread.reset();
    startThread();
    becameMessageThread.wait (10000);
}

void PluginMessageThread::stop()
{
    if (! isThreadRunning())
        return;

    signalThreadShouldExit();
    // A message wakes the loop from its wait, so that it sees the request at once.
    juce::MessageManager::callAsync ([] {});
    stopThread (-1);
}

void PluginMessageThread::run()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    becameMessageThread.signal();

    while (! threadShouldExit())
        juce::dispatchNextMessageOnSystemQueue (false);
}
