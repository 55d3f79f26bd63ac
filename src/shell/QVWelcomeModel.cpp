/*
 * Supplies the fixed table name and primary-key column for welcome records.
 */
#include "shell/QVWelcomeModel.h"

std::string QVWelcomeModel::getTableName() { return "qv_welcome"; }

std::string QVWelcomeModel::getPrimaryKey() { return "uuid"; }
