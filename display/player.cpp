/*
 * Turns raw input state bytes into per-player control values by way of pointers. A control code is
 * resolved once, when a binding is made, to the address of a byte owned by the input module; the
 * frame update then only reads through the stored addresses and writes the result into the game's
 * block. Private records in one list tie each block to its bindings, and that list exists only
 * between init and deinit: outside that span adding fails and updating does nothing. Bad arguments
 * are reported through the error module.
 */
#include "display/player.h"

#include <cstring>
#include <initializer_list>

#include "display/input.h"
#include "foundation/error.h"
#include "foundation/list.h"
#include "foundation/mem.h"

namespace {

const char* const kMessages[] = {
    "Passed a NULL player",
    "Tried to remove a player never registered",
    "Trying to assign control that doesn't exist",
    " ",
    "Trying to assign a configuration out of limit in kq_play_setup",
};

// Values index kMessages, so both must keep the same order; 3 is the blank message and has no name
// here.
enum Code {
    kNullPlayer = 0,
    kNotRegistered = 1,
    kNoSuchControl = 2,
    kBadConfiguration = 4,
};

// The order is shared by the binding slots and by kBases in kq_play_control_device; kDevices is
// the count, not a device.
enum Device { kKeyboard, kMouse, kJoystick, kDevices };

// The list's nodes hold these records, which this module allocates and frees; block belongs to the
// game. Bindings are indexed by control, device, then configuration counted from 0.
struct KQ_PLAYER {
    uint8_t active[KQ_PLAY_CONFIGURATIONS];
    const uint8_t* binding[KQ_PLAY_CONTROL_COUNT][kDevices][KQ_PLAY_CONFIGURATIONS];
    KQ_PLAY_BLOCK* block;
};

// Default bindings. Mouse and joystick bytes 4 and 5 are never set, so the
// first two actions come from the keyboard alone; later players' mouse and
// joystick slots name keyboard byte 0, which no key sets.
constexpr int32_t kFirstKeys[KQ_PLAY_CONTROL_COUNT] = {0xC8, 0xD0, 0xCB, 0xCD, 0x17, 0x18, 0x39, 0x1C};
constexpr int32_t kLaterKeys[KQ_PLAY_CONTROL_COUNT] = {0x11, 0x1F, 0x1E, 0x20, 0x13, 0x21, 0x2A, 0x1D};
constexpr int32_t kNoKey = 0;

struct Players {
    KQ_PLAY_SETUP* setup = nullptr;
    int module = -1;
    KQ_LIST* list = nullptr;
    // True from init until the first successful add, so only that player gets the first key set
    // and the mouse and joystick. Removing that player does not set it again.
    bool first = false;
};
Players g;

void raise(int code) {
    kq_error_raise(g.module, code, g.setup ? g.setup->show : 0);
}

// The byte of a code and its device, without a report.
uint8_t* lookup(int32_t code, Device* device) {
    if (code >= KQ_PLAY_KEYBOARD && code < KQ_PLAY_KEYBOARD + KQ_INPUT_KEY_COUNT) {
        *device = kKeyboard;
        return kq_input_key_state() + code;
    }
    // Codes are offsets from the device's base: 403 is byte 3 of the mouse block. A code in none
    // of the three ranges, KQ_PLAY_UNCHANGED included, falls through to nullptr and leaves *device
    // unset.
    if (code >= KQ_PLAY_MOUSE && code < KQ_PLAY_MOUSE + KQ_INPUT_BLOCK_SIZE) {
        *device = kMouse;
        return kq_input_mouse_block() + (code - KQ_PLAY_MOUSE);
    }
    if (code >= KQ_PLAY_JOYSTICK && code < KQ_PLAY_JOYSTICK + KQ_INPUT_BLOCK_SIZE) {
        *device = kJoystick;
        return kq_input_joystick_block() + (code - KQ_PLAY_JOYSTICK);
    }
    return nullptr;
}

const uint8_t* state_of(int32_t code) {
    Device device;
    return lookup(code, &device);
}

// Every configuration gets the same bindings, so one that kq_play_setup activates later still has
// defaults for whatever the call left unchanged.
void bind_defaults(KQ_PLAYER* player, bool first) {
    for (int c = 0; c < KQ_PLAY_CONTROL_COUNT; ++c) {
        const uint8_t* key = state_of(first ? kFirstKeys[c] : kLaterKeys[c]);
        const uint8_t* mouse = state_of(first ? KQ_PLAY_MOUSE + c : kNoKey);
        const uint8_t* joystick = state_of(first ? KQ_PLAY_JOYSTICK + c : kNoKey);
        for (int k = 0; k < KQ_PLAY_CONFIGURATIONS; ++k) {
            player->binding[c][kKeyboard][k] = key;
            player->binding[c][kMouse][k] = mouse;
            player->binding[c][kJoystick][k] = joystick;
        }
    }
}

bool has_record(const KQ_PLAY_BLOCK* block) {
    for (KQ_LIST_NODE* n = g.list ? g.list->head : nullptr; n; n = n->next)
        if (static_cast<KQ_PLAYER*>(n->data)->block == block) return true;
    return false;
}

// The lowest active configuration with a non-zero result wins and later ones are not read. Within
// it the devices are ORed: a key at 0x80 and a mouse amount of 0x05 give 0x85.
uint8_t control_value(const KQ_PLAYER* player, int control) {
    uint8_t value = 0;
    for (int k = 0; k < KQ_PLAY_CONFIGURATIONS && !value; ++k) {
        if (!player->active[k]) continue;
        for (const uint8_t* byte : {player->binding[control][kKeyboard][k], player->binding[control][kMouse][k],
                                    player->binding[control][kJoystick][k]})
            if (byte) value |= *byte;
    }
    return value;
}

}  // namespace

int kq_play_init(KQ_PLAY_SETUP* setup) {
    if (!setup) return 0;
    g = Players{};
    g.setup = setup;
    g.module = kq_error_add_module("Player", kMessages);
    if (!kq_list_create(&g.list)) {
        g.list = nullptr;
        return 0;
    }
    g.first = true;
    return 1;
}

void kq_play_deinit() {
    if (!g.list) return;
    // The nodes hold the only pointers to the records, so these are freed before the list is
    // cleared.
    for (KQ_LIST_NODE* n = g.list->head; n; n = n->next) kq_mem_free(n->data);
    kq_list_clear(g.list);
    kq_list_destroy(g.list);
    g.list = nullptr;
}

int kq_play_add(KQ_PLAY_BLOCK* block) {
    if (!block) {
        raise(kNullPlayer);
        return 0;
    }
    if (!g.list) return 0;
    std::memset(block, 0, sizeof *block);
    auto* player = static_cast<KQ_PLAYER*>(kq_mem_calloc(1, sizeof(KQ_PLAYER)));
    if (!player) return 0;
    // Until this succeeds the list does not know the record, so a failure must free it here.
    // g.first is then still true, and the next add gets the first player's defaults.
    if (!kq_list_add_node(g.list, player)) {
        kq_mem_free(player);
        return 0;
    }
    player->block = block;
    bind_defaults(player, g.first);
    g.first = false;
    player->active[0] = 1;
    return 1;
}

int kq_play_remove(KQ_PLAY_BLOCK* block) {
    if (!block) {
        raise(kNullPlayer);
        return 0;
    }
    bool found = false;
    KQ_LIST_NODE* n = g.list ? g.list->head : nullptr;
    while (n) {
        // Read before the removal, which may take the node with it. The walk goes on after a
        // match, so every record of the block is dropped.
        KQ_LIST_NODE* next = n->next;
        auto* player = static_cast<KQ_PLAYER*>(n->data);
        if (player->block == block) {
            kq_list_remove_node(g.list, n);
            kq_mem_free(player);
            found = true;
        }
        n = next;
    }
    if (!found) {
        raise(kNotRegistered);
        return 0;
    }
    return 1;
}

int kq_play_setup(KQ_PLAY_BLOCK* block, int32_t configuration, int32_t up, int32_t down, int32_t left,
                  int32_t right, int32_t action_1, int32_t action_2, int32_t action_3, int32_t action_4) {
    // Checked before the block, so configuration 6 with a NULL block reports the configuration.
    // Nothing is changed until all three checks have passed.
    if (configuration < 1 || configuration > KQ_PLAY_CONFIGURATIONS) {
        raise(kBadConfiguration);
        return 0;
    }
    if (!block) {
        raise(kNullPlayer);
        return 0;
    }
    if (!has_record(block)) {
        raise(kNotRegistered);
        return 0;
    }
    const int32_t codes[KQ_PLAY_CONTROL_COUNT] = {up, down, left, right, action_1, action_2, action_3, action_4};
    // Each code is looked up once, so a bad one is reported once however
    // many records the block has.
    uint8_t* bytes[KQ_PLAY_CONTROL_COUNT] = {};
    Device devices[KQ_PLAY_CONTROL_COUNT] = {};
    for (int c = 0; c < KQ_PLAY_CONTROL_COUNT; ++c) {
        if (codes[c] == KQ_PLAY_UNCHANGED) continue;
        bytes[c] = lookup(codes[c], &devices[c]);
        // A bad code does not stop the call: its byte stays null, the control keeps its binding,
        // and the remaining codes are still applied.
        if (!bytes[c]) raise(kNoSuchControl);
    }
    const int k = configuration - 1;
    for (KQ_LIST_NODE* n = g.list->head; n; n = n->next) {
        auto* player = static_cast<KQ_PLAYER*>(n->data);
        if (player->block != block) continue;
        // Other configurations stay active, so this one adds to them instead of replacing them.
        player->active[k] = 1;
        // Only the slot of the code's own device is replaced. Binding up to a mouse byte leaves
        // the keyboard and joystick bindings for up working beside it.
        for (int c = 0; c < KQ_PLAY_CONTROL_COUNT; ++c)
            if (bytes[c]) player->binding[c][devices[c]][k] = bytes[c];
    }
    return 1;
}

void kq_play_update() {
    for (KQ_LIST_NODE* n = g.list ? g.list->head : nullptr; n; n = n->next) {
        const auto* player = static_cast<const KQ_PLAYER*>(n->data);
        for (int c = 0; c < KQ_PLAY_CONTROL_COUNT; ++c) player->block->controls[c] = control_value(player, c);
    }
}

// The pointer leads into the input module's live state, not to a copy.
uint8_t* kq_play_control_state(int32_t code) {
    Device device;
    uint8_t* byte = lookup(code, &device);
    if (!byte) raise(kNoSuchControl);
    return byte;
}

// An invalid code returns the same 0 as a keyboard code; only the raised error, or a NULL from
// kq_play_control_state, tells them apart. Code 503 gives 500.
int32_t kq_play_control_device(int32_t code) {
    static constexpr int32_t kBases[kDevices] = {KQ_PLAY_KEYBOARD, KQ_PLAY_MOUSE, KQ_PLAY_JOYSTICK};
    Device device;
    if (!lookup(code, &device)) {
        raise(kNoSuchControl);
        return 0;
    }
    return kBases[device];
}
