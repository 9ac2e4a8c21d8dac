// Forward declarations of the audio engine's types, for headers that only name them.
#pragma once

// Declares, without defining them, the audio engine's formats, stream templates, stages, readers,
// decoders, chains and writers, plus SharedBuffer outside the namespace. A header can then name
// these types in pointers, references and parameters without including their definitions. Code
// that uses a member, a size or a base of one still needs its full header.
class SharedBuffer;

namespace audio {

struct PCMFormat;
struct PCMData;
struct ADPCMData;
struct GSMData;
struct MP3Data;

template <class T>
class Consumer;
template <class T>
class Provider;
template <class In, class Out>
class Processor;
template <class T>
class NullProcessor;

class RecordLevelControl;
class LevelMeterRecord;
class LevelMeter;
class TimeMeter;
class EqualizerPCM;
class FastPlay;
class StreamFilter;
class StretchFilter;
class LevelFilter;
class Recorder;
class RecorderPCM;
class ActiveBuffer;
class PlayerPCM;
class FileReader;
class FileReaderWAV;
class FileReaderWAVPCM;
class FileReaderWAVADPCM;
class FileReaderWAVGSM;
class FileReaderMP3;
class DecoderMP3;
class DecoderVorbis;
struct ID3Tag;
struct MPEGAudioHeader;
class PlayChain;
class PlayChainMP3;
class RecordChain;
class RecordChainWAV;
template <class E, class W, class R>
class RecordChainBase;
class EncoderMP3;
class FileWriterMP3;

}  // namespace audio
