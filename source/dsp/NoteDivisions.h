#pragma once

#include <array>

/** One tempo-sync division: its display label and its length in quarter-note beats. */
struct NoteDivision
{
    const char* label;
    double beats;
};

/** The thirteen divisions from "1/32" to "1/1". Rows are picked by index, so the order is fixed. */
extern const std::array<NoteDivision, 13> noteDivisions;

/** The row a sync knob selects by its position (normalised 0..1, after the skew). */
int divisionIndex (float normalisedPosition) noexcept;

/** The beats of the row a sync knob selects by its position. */
double divisionBeats (float normalisedPosition) noexcept;
