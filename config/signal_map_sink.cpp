#include "config/signal_map_sink.h"

// Out of line, so that the class's type information and its code are emitted in this file only:
// a program that carries a copy of the readers and loads the plug-in then has no inline copy of
// its own for the plug-in to bind to.
SignalMapSink::~SignalMapSink() = default;

void SignalMapSink::SectionMissing(const char* /*section*/) {}
