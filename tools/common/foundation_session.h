// The framework's foundation for a developer tool on the headless backend:
// started in the constructor, stopped in reverse order at the end of the
// scope. `archive` names the resource archive to read through (NULL: files
// on disk only); no user INI file is used.
#pragma once

#include <string>

#include "foundation/error.h"
#include "foundation/io.h"
#include "foundation/list.h"
#include "foundation/mem.h"
#include "foundation/str.h"

class FoundationSession {
public:
    explicit FoundationSession(const char* archive) : archive_(archive ? archive : "") {
        io_.archive = archive ? archive_.data() : nullptr;
        kq_error_init(&error_);
        kq_list_init(&list_);
        kq_mem_init(&mem_);
        kq_str_init(&str_);
        kq_io_init(&io_);
    }
    ~FoundationSession() {
        kq_io_deinit();
        kq_str_deinit();
        kq_mem_deinit();
        kq_list_deinit();
        kq_error_deinit();
    }
    FoundationSession(const FoundationSession&) = delete;
    FoundationSession& operator=(const FoundationSession&) = delete;

private:
    std::string archive_;
    KQ_ERROR_SETUP error_{0};
    KQ_LIST_SETUP list_{0};
    KQ_MEM_SETUP mem_{0, 0};
    KQ_STR_SETUP str_{0};
    KQ_IO_SETUP io_{0, nullptr, nullptr};
};
