/*
 * Holds the one background picture and a scaled buffer beside it; freeing drops the scaled buffer
 * first and clears both flags, so a repeated call does nothing.
 */
#include "engine/picture.h"
#include "engine/services.h"

ENG_PCX_IMAGE background = {0, 0, nullptr};
uint8_t background_loaded = 0;
uint8_t* background_scaled = nullptr;
int32_t background_scaled_cols = 0;
int32_t background_scaled_rows = 0;
uint8_t background_scaled_exists = 0;

// While a picture is held, another name is ignored; call free_background first to change it.
void load_background(const char* name) {
    if (background_loaded) return;
    load_pcx_file(name, ENG_PCX_PALETTE_COUNT, ENG_PCX_PALETTE_FIRST, ENG_PCX_PALETTE_FIRST, &background);
    background_loaded = 1;
}

void free_resized_background() {
    if (!background_scaled_exists) return;
    engine_free(background_scaled);
    background_scaled = nullptr;
    background_scaled_exists = 0;
}

void free_background() {
    free_resized_background();
    if (!background_loaded) return;
    engine_free(background.pixels);
    background.pixels = nullptr;
    background_loaded = 0;
}
