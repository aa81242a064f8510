#include "platform/sdl/sdl_image.h"

#include "platform/log.h"

#include <SDL_image.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace engine::sdl {
namespace {

SDL_RWops* ReadFrom(const std::vector<uint8_t>& bytes) { return SDL_RWFromConstMem(bytes.data(), int(bytes.size())); }

// The texture of `surface`, which it frees; null without a surface.
TexturePtr TakeTexture(SDL_Surface* surface) {
  if (!surface) return nullptr;
  TexturePtr texture = TextureFromSurface(surface);
  SDL_FreeSurface(surface);
  return texture;
}

// libjpeg reports errors by calling error_exit, which must not return.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void LeaveJpeg(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

// The smallest of libjpeg's scales n/8 at which a picture of `size` still
// covers what fitting it within `fit` makes of it.
int JpegScaleEighths(PictureSize size, PictureSize fit) {
  PictureSize wanted = FitWithin(size, fit);
  for (int eighths = 1; eighths < 8; ++eighths) {
    if ((int64_t(size.width) * eighths + 7) / 8 >= wanted.width &&
        (int64_t(size.height) * eighths + 7) / 8 >= wanted.height)
      return eighths;
  }
  return 8;
}

// Decodes a JPEG at the reduced scale that `fit` allows, straight into RGBA:
// libjpeg then skips most of the work for the pixels it leaves out. False for
// bytes it cannot decode so (a CMYK picture, for one). Between setjmp and a
// longjmp from libjpeg only C frames and trivially destructible locals live.
bool DecodeJpegReduced(const std::vector<uint8_t>& bytes, PictureSize fit, Texture& out) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = LeaveJpeg;
  errors.manager.output_message = [](j_common_ptr) {};
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_RGBA;
  info.scale_num = unsigned(JpegScaleEighths({int(info.image_width), int(info.image_height)}, fit));
  info.scale_denom = 8;
  jpeg_start_decompress(&info);
  out.width = int(info.output_width);
  out.height = int(info.output_height);
  out.pixels.resize(size_t(out.width) * out.height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &out.pixels[size_t(info.output_scanline) * out.width * 4];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool IsJpeg(const std::vector<uint8_t>& bytes) { return bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8; }

// Logs nothing for bytes that do not decode: the caller knows which file they
// came from, so the one line about it is the caller's.
TexturePtr Decode(const std::vector<uint8_t>& bytes, PictureSize fit) {
  auto size = ReadPictureSize(bytes);
  if (IsJpeg(bytes) && size && JpegScaleEighths(*size, fit) < 8) {
    auto texture = std::make_shared<Texture>();
    if (DecodeJpegReduced(bytes, fit, *texture)) return texture;
  }
  return TakeTexture(IMG_Load_RW(ReadFrom(bytes), 1));
}

std::optional<ImageFrames> DecodeFrames(const std::vector<uint8_t>& bytes) {
  IMG_Animation* animation = IMG_LoadAnimation_RW(ReadFrom(bytes), 1);
  if (!animation) {
    // Not an animation SDL_image knows: the single picture, if it is one.
    TexturePtr still = TakeTexture(IMG_Load_RW(ReadFrom(bytes), 1));
    if (!still) return std::nullopt;
    return ImageFrames{{still}, {0}};
  }
  ImageFrames frames;
  for (int i = 0; i < animation->count; ++i) {
    TexturePtr frame = TextureFromSurface(animation->frames[i]);
    if (!frame) continue;
    frames.frames.push_back(frame);
    frames.delays.push_back(float(animation->delays[i]) / 1000.f);
  }
  IMG_FreeAnimation(animation);
  if (frames.frames.empty()) return std::nullopt;
  return frames;
}

}  // namespace

TexturePtr TextureFromSurface(SDL_Surface* surface) {
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  if (!rgba) {
    log::Warning("picture not converted to RGBA: {}", SDL_GetError());
    return nullptr;
  }
  auto texture = std::make_shared<Texture>();
  texture->width = rgba->w;
  texture->height = rgba->h;
  texture->pixels.resize(size_t(rgba->w) * rgba->h * 4);
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(&texture->pixels[size_t(y) * rgba->w * 4], static_cast<uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch,
                size_t(rgba->w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return texture;
}

ImageDecoder SdlImageDecoder() {
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  return {Decode, DecodeFrames};
}

void InstallSdlImageDecoder() { InstallImageDecoder(SdlImageDecoder()); }

}  // namespace engine::sdl
