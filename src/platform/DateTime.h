#pragma once
// The date-time value of the grid's date cells and of the table files.

// Days since 30 December 1899; the fraction is the time of day. For values
// below zero the integer part counts days backwards and the fraction is still
// the time of day (-1.25 is 29 December 1899, 06:00).
using TDateTime = double;
