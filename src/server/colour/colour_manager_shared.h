#pragma once

// What the colour manager's files share: the scene's colour model, the
// server's colour table and the message that sends the table to the front
// end. Main thread only.

class ColourModel;
struct ColorRecord;

namespace colour_manager_shared {

ColourModel& Colour();
// The server's colour table; null when there is none.
ColorRecord* Table();
// Back-message of the colour table, entries first..last changed for the block.
void SendColorTable(int first, int last, int blockId);

} // namespace colour_manager_shared
