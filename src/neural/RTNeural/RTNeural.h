// The neural model engine's single include: models, their layers and the JSON model parser.
#pragma once

#include "Activation.h"
#include "Conv1D.h"
#include "Dense.h"
#include "GRULayer.h"
#include "JsonParser.h"
#include "LSTMLayer.h"
#include "Layer.h"
#include "Model.h"
