// The page as a watcher (?watch=CODE): the match in a room of the relay the
// page came from, followed read-only from its start. The web build's
// counterpart of a desktop's --watch.
#pragma once

#include "app/address_options.h"

// Plays the watched match to its end on the page; returns the exit code.
int WatchOnPage(const AddressOptions& options);
