#pragma once
// Password edits show every character as "*", whatever the platform's own mask character.
class QLineEdit;

void SetStarPasswordMask(QLineEdit* edit);
