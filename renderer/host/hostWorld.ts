/**
 * The host's script in its own script world, top frame only, at document start: the page's
 * posts reach the host from here, where the page's scripts cannot touch the message handler.
 */
import { forwardPosts } from './postForwarder';

forwardPosts(window);
