#pragma once

// Forgets every operator maker put in place; part of ResetOperators.
void ResetOperatorMakers();
