// What the game draws of the world: the scene of a frame and the loading
// notice.
#pragma once

// The level's background (or the backdrop colour), then the world.
void Draw_Scene();
// Message 40, drawn and presented at once.
void Show_Loading_Text();
