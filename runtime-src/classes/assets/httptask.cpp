/*
 * Gives every task a 1 ms wait and an empty step.
 */
#include "assets/httptask.h"

HttpTask::HttpTask() : interval(1) {}

HttpTask::~HttpTask() = default;

void HttpTask::tick() {}
