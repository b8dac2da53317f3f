// The sound the listener hears leaves the audio graph through a gain stage after the analyser.
// Once an element feeds a media-source node, the engine plays the graph's output at full level
// and applies the element's own volume only to the element's direct output, which it keeps
// silent: without this stage the volume slider and mute would change nothing that is heard.
// The analyser stays before the gain, so the visualizers show the stream's own level whatever
// the volume.
//
// The gain follows the element's volume, which the player sets exactly as the listener's
// choice says (0 while muted, the default when unmuted from 0, the stored volume at start, a
// volume set from the media controls), so there is one source of truth for what is heard.

/** Time constant of a level change: quick enough to follow the slider, slow enough not to click. */
export const LEVEL_CHANGE_SECONDS = 0.015;

export interface AudioOutput {
  readonly gain: GainNode;
  /** Stops following the element (the graph is being closed). */
  detach(): void;
}

/** Connects `input` to the context's output through a gain that follows `element`'s volume. */
export function connectOutput(context: AudioContext, input: AudioNode, element: HTMLAudioElement): AudioOutput {
  const gain = context.createGain();
  // The first level is set outright: a ramp from the node's default of 1 would start loud.
  gain.gain.value = element.volume;
  input.connect(gain);
  gain.connect(context.destination);
  const follow = () => gain.gain.setTargetAtTime(element.volume, context.currentTime, LEVEL_CHANGE_SECONDS);
  element.addEventListener('volumechange', follow);
  return {
    gain,
    detach: () => element.removeEventListener('volumechange', follow),
  };
}
