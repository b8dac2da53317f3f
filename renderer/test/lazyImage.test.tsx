import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { LazyImage } from '../src/views/home/LazyImage';
import { FakeIntersectionObserver as IO } from './stationViews.harness';

let mount: HTMLElement;
const draw = (src: string) => act(() => render(<LazyImage src={src} alt="cover" class="pic" />, mount));
const img = () => mount.querySelector('img')!;
const fire = (type: string) => act(() => void img().dispatchEvent(new Event(type)));

beforeEach(() => {
  IO.all = [];
  vi.stubGlobal('IntersectionObserver', IO);
  mount = document.createElement('div');
  document.body.append(mount);
});

afterEach(() => {
  act(() => render(null, mount));
  mount.remove();
  vi.unstubAllGlobals();
});

describe('lazy image', () => {
  it('has no source and is transparent until some of it could be seen, with a 100 px margin', () => {
    draw('http://a.test/1.png');
    expect(img().hasAttribute('src')).toBe(false);
    expect(img().style.opacity).toBe('0');
    expect(img().alt).toBe('cover');
    const [observer] = IO.watching(img());
    expect(observer.options.rootMargin).toBe('100px');
    expect(observer.options.root ?? null).toBeNull();

    IO.report(img(), false);
    expect(img().hasAttribute('src')).toBe(false);

    IO.report(img(), true);
    expect(img().getAttribute('src')).toBe('http://a.test/1.png');
    expect(IO.watching(img())).toHaveLength(0);
    expect(img().style.opacity).toBe('0');
  });

  it('fades in once the picture has loaded', () => {
    draw('http://a.test/1.png');
    IO.report(img(), true);
    fire('load');
    expect(img().style.opacity).toBe('1');
    expect(img().style.transition).toBe('opacity 0.4s ease');
  });

  it('a picture that fails stays transparent and says so; a new source is tried again', () => {
    const failed = vi.fn();
    const drawTold = (src: string) => act(() => render(<LazyImage src={src} alt="cover" onFailed={failed} />, mount));
    drawTold('http://a.test/1.png');
    IO.report(img(), true);
    fire('error');
    expect(img().style.opacity).toBe('0');
    expect(failed).toHaveBeenCalledTimes(1);
    drawTold('http://a.test/2.png');
    IO.report(img(), true);
    fire('load');
    expect(img().style.opacity).toBe('1');
  });

  it('watches again for a new source, keeping the old picture and its opacity meanwhile', () => {
    draw('http://a.test/1.png');
    IO.report(img(), true);
    fire('load');
    draw('http://a.test/2.png');
    expect(img().getAttribute('src')).toBe('http://a.test/1.png');
    expect(IO.watching(img())).toHaveLength(1);
    IO.report(img(), true);
    expect(img().getAttribute('src')).toBe('http://a.test/2.png');
    expect(img().style.opacity).toBe('1');
  });

  it('stops watching when it goes away before being seen', () => {
    draw('http://a.test/1.png');
    const [observer] = IO.watching(img());
    act(() => render(null, mount));
    expect(observer.disconnected).toBe(true);
  });

  it('takes its source at once where the engine has no intersection observer', () => {
    vi.stubGlobal('IntersectionObserver', undefined);
    draw('http://a.test/1.png');
    expect(img().getAttribute('src')).toBe('http://a.test/1.png');
  });
});
