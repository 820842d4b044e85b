#include "config/signal_map_sink.h"

// Defined here so that the class's type information is emitted in this file only.
SignalMapSink::~SignalMapSink() = default;
