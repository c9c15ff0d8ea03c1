// The growing list of owned child components that line forms and drawing
// areas keep.
#pragma once

class MotifComponent;

// Appends c to list[0..count), which holds capacity entries; a full list
// grows by 10 (tagged with where). When it cannot grow, writes "new list is
// NULL" to standard error and leaves list and c as they were: false.
bool MotifAppendComponent(MotifComponent**& list, int& count, int& capacity, MotifComponent* c, const char* where);

// Deletes list[0..count) and the list; count and capacity become 0.
void MotifDeleteComponents(MotifComponent**& list, int& count, int& capacity, const char* label);
