/*
 * Holds the datasets and callbacks a RowsUnit restores after a rollback; touched datasets reread
 * first, in the order added, then callbacks.
 */
#include "RowsUnit.h"

#include "RecordRows.h"

RowsUnit& RowsUnit::touching(store::Dataset& rows) {
    m_touched.push_back(&rows);
    return *this;
}

RowsUnit& RowsUnit::onRollback(std::function<void()> reread) {
    m_rereads.push_back(std::move(reread));
    return *this;
}

void RowsUnit::rereadAfterRollback() const {
    for (store::Dataset* rows : m_touched) {
        rereadRows(*rows);
    }
    for (const std::function<void()>& reread : m_rereads) {
        reread();
    }
}
