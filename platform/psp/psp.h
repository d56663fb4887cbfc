// Everything of the console platform layer with one include.
#pragma once
