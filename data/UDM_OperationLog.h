#pragma once
// The operation log's window asks for its lines by these values; the statement is the data
// module's.
#include "UDM_Session.h"

#include <QDate>

// Every filled-in part narrows the lines; together they all must hold.
struct TOperationLogFilter {
    QDate from, to;    // days of OLSJ, both included; a null date leaves that end open
    QString user;      // OLYH contains it
    QString action;    // OLDZ contains it
    QString projectNo; // OLHTBH contains it
    QString item;      // the item's name, by pinyin too: its catalogue lines and movements
    TListSearch search; // the list's own search
};

// The lines, newest first. Failures are shown and leave the list empty.
void Read_OperationLog(TDbSession& db, TQuery& list, const TOperationLogFilter& filter);
