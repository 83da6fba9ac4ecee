#pragma once

#include <functional>
#include <string>

class ssError;

// The parts of a picture that are not an operator's drawing (an object's outline, a bounds box,
// a colour bar, the slicer's preview) and read data of their own. A part whose data cannot be
// read (a data file cut short or gone) is left out of the picture and the rest is drawn; the
// user is told which part and why. Main thread only.

// Tells that `part` (as "the outline of object 'Ground temperature'") was left out of the
// picture for `error`. `told` is the part's own memory of the reason it told last: a reason is
// told once while the part keeps failing for it, so that redraws do not repeat it. A stand-alone
// run tells it on the standard error stream and ends with the exit code of an output not made as
// asked (5); a linked server tells the front end in a pop-up and the messages window.
void TellUndrawnPart(std::string& told, const std::string& part, const ssError& error);

// Draws a part; a server or container error of `draw` is told as above and the caller goes on.
// A part drawn whole forgets the reason it told, so that a later failure is told again.
// Interrupts, and failures of other kinds, pass through. True when the part was drawn.
bool DrawPart(std::string& told, const std::string& part, const std::function<void()>& draw);
