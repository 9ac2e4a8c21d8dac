// The fatal error's box for a program with a screen: the main program and the home
// screen install it on their interface thread.
#pragma once

// Lets a fatal error show its box (what as text, where as caption, OK only) before
// the process ends, when it comes on the calling thread (the interface thread).
void install_fatal_box();
