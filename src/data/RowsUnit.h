#pragma once

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "Database.h"

namespace store {
class Dataset;
}

// A unit of writes over the datasets of one database. run(write) runs write inside one
// store::Database::Transaction, committed when write returns. When write fails, the
// transaction rolls the files back, then every dataset the unit touches reads them again
// (an edit in progress dropped) and the unit's further rereads run, before the error goes on:
// no dataset is left showing rows that the files no longer hold.
class RowsUnit {
public:
    explicit RowsUnit(store::Database& database) : m_database(database) {}

    // rows is written by the unit.
    RowsUnit& touching(store::Dataset& rows);
    // Runs after a rollback, once the touched datasets have read the files again.
    RowsUnit& onRollback(std::function<void()> reread);

    template <class Write>
    std::invoke_result_t<Write> run(Write&& write) const {
        try {
            store::Database::Transaction unit(m_database);
            if constexpr (std::is_void_v<std::invoke_result_t<Write>>) {
                std::forward<Write>(write)();
                unit.commit();
            } else {
                auto result = std::forward<Write>(write)();
                unit.commit();
                return result;
            }
        } catch (...) {
            rereadAfterRollback();
            throw;
        }
    }

private:
    void rereadAfterRollback() const;

    store::Database& m_database;
    std::vector<store::Dataset*> m_touched;
    std::vector<std::function<void()>> m_rereads;
};
