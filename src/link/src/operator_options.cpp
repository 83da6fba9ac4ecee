#include "link/operator_options.h"
#include "link/record_codec.h"

// The codec of every operator's option record and answer, and of the records inside them,
// compiled here once for the programs.
QUOR_RECORD_CODEC(ArrowOptions);
QUOR_RECORD_CODEC(ColorFieldOptions);
QUOR_RECORD_CODEC(ContourOptions);
QUOR_RECORD_CODEC(DrapeMapPart);
QUOR_RECORD_CODEC(LabelOptions);
QUOR_RECORD_CODEC(ParticleOptions);
QUOR_RECORD_CODEC(MapOptions);
QUOR_RECORD_CODEC(ReferenceLineOptions);
QUOR_RECORD_CODEC(IsoRenderOptions);
QUOR_RECORD_CODEC(ShapeOptions);
QUOR_RECORD_CODEC(StreamOptions);
QUOR_RECORD_CODEC(ColorLineOptions);
QUOR_RECORD_CODEC(ConnectionOptions);
QUOR_RECORD_CODEC(ArrowOptionsReply);
QUOR_RECORD_CODEC(ColorFieldOptionsReply);
QUOR_RECORD_CODEC(ContourOptionsReply);
QUOR_RECORD_CODEC(LabelOptionsReply);
QUOR_RECORD_CODEC(MapOptionsReply);
QUOR_RECORD_CODEC(ReferenceLineOptionsReply);
QUOR_RECORD_CODEC(IsoRenderOptionsReply);
QUOR_RECORD_CODEC(ShapeOptionsReply);
QUOR_RECORD_CODEC(StreamOptionsReply);
QUOR_RECORD_CODEC(ColorLineOptionsReply);
QUOR_RECORD_CODEC(IsoSettings);
QUOR_RECORD_CODEC(AxisUnits);
QUOR_RECORD_CODEC(StreamComponentRange);
